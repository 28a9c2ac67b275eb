# Project-wide helpers: warnings, sanitizers, optional module folders.

# Adds a module folder once it carries a CMakeLists.txt.
function(brellix_add_module dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory("${dir}")
  endif()
endfunction()

# Adds every direct sub-folder of the current folder that carries a CMakeLists.txt.
function(brellix_add_present_subdirectories)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# Our own targets build with warnings on (third-party headers come in as SYSTEM).
function(brellix_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers>)
endfunction()

if(BRELLIX_SANITIZE)
  set(_san_flags "-fsanitize=${BRELLIX_SANITIZE}" -fno-omit-frame-pointer -fno-sanitize-recover=all)
  # -O1 with line tables only, as the sanitizers advise: reports keep their files and lines, and
  # the tree builds in half the time -O2 with full debug information takes.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${_san_flags};-O1;-g1>")
  add_link_options(${_san_flags})
  # The sanitizer runtimes and the static CUDA runtime do not mix; sanitizer builds are host only.
  set(BRELLIX_ENABLE_CUDA OFF CACHE BOOL "" FORCE)
endif()

# One CTest test per GoogleTest test (each in a process of its own), or one per test binary (its
# tests in one process, as when the binary is run by hand). The sanitizer builds take the second:
# a process there spends most of its time on what a binary's tests share (a generated resource
# tree, the kernel program), so one process per test would multiply that by the test count.
option(BRELLIX_TESTS_PER_BINARY "Register each test binary as one CTest test" OFF)

# A GoogleTest binary registered with CTest. LABELS picks the extra runs it belongs to:
# 'asan' (AddressSanitizer + UBSan build), 'tsan' (ThreadSanitizer build). PROCESS_PER_TEST marks
# a binary whose tests each need a process of their own in every tree (each loads an effect's
# bundle over a resource tree of its own, while an effect keeps the first core context of a
# process).
function(brellix_add_test name)
  cmake_parse_arguments(ARG "PROCESS_PER_TEST" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The main function (tests/support/test_main.cpp) exits with the skipped status (77, as
  # test_support/exit_status.h has it) when tests were skipped and none failed.
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock brellix_test_main)
  brellix_warnings(${name})
  if(BRELLIX_TESTS_PER_BINARY AND NOT ARG_PROCESS_PER_TEST)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" SKIP_RETURN_CODE 77)
    return()
  endif()
  include(GoogleTest)
  # Skipped tests are told by their status only (cmake/GoogleTestAddTestsTellingSkipsByStatus.cmake);
  # a binary is linked again, and its tests discovered again, when that script changes.
  set(_GOOGLETEST_DISCOVER_TESTS_SCRIPT "${PROJECT_SOURCE_DIR}/cmake/GoogleTestAddTestsTellingSkipsByStatus.cmake")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${_GOOGLETEST_DISCOVER_TESTS_SCRIPT}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES SKIP_RETURN_CODE 77)
  # gtest_discover_tests cannot pass a list-valued property; CTest sets the labels once the
  # tests are discovered.
  set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_script}"
    "foreach(test IN LISTS ${name}_TESTS)\n  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABELS}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
endfunction()
