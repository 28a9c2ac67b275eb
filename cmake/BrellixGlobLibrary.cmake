# A library whose sources are every .cpp below SRC_DIR and whose public headers sit in INCLUDE_DIR.
# Several people add files to such a library at once, so its file list is a glob. Without
# sources yet it is an interface library that only offers its headers.
function(brellix_glob_library name)
  cmake_parse_arguments(ARG "" "SRC_DIR" "INCLUDE_DIRS;LIBRARIES;PRIVATE_LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_SRC_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${ARG_LIBRARIES} PRIVATE ${ARG_PRIVATE_LIBRARIES})
    brellix_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${ARG_LIBRARIES})
  endif()
endfunction()

# One GoogleTest binary per *_test.cpp in the current folder, named PREFIX_<file>. Every binary
# runs in the AddressSanitizer build; files whose name holds 'concurrency' also run under
# ThreadSanitizer. EXTRA_SOURCES are shared helpers compiled into each binary; PROCESS_PER_TEST
# names the files (without extension) whose tests each need a process of their own.
function(brellix_glob_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;EXTRA_SOURCES;LABELS;PROCESS_PER_TEST" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(src IN LISTS tests)
    get_filename_component(stem "${src}" NAME_WE)
    set(labels ${ARG_LABELS})
    if(NOT labels)
      set(labels asan)
    endif()
    if(stem MATCHES "concurrency")
      list(APPEND labels tsan)
    endif()
    set(per_test "")
    if(stem IN_LIST ARG_PROCESS_PER_TEST)
      set(per_test PROCESS_PER_TEST)
    endif()
    brellix_add_test(${prefix}_${stem} SOURCES "${src}" ${ARG_EXTRA_SOURCES}
      LIBRARIES ${ARG_LIBRARIES} LABELS ${labels} ${per_test})
  endforeach()
endfunction()

# Tests that run one of the project's programs: each of the named tests (those built) is given the
# program's path as the compile definition DEFINE, links the programs' shared library (statuses,
# number reading) and is built after the program.
function(brellix_tests_run_program program define)
  foreach(test IN LISTS ARGN)
    if(TARGET ${test})
      target_compile_definitions(${test} PRIVATE ${define}="$<TARGET_FILE:${program}>")
      target_link_libraries(${test} PRIVATE brellix_program)
      add_dependencies(${test} ${program})
    endif()
  endforeach()
endfunction()
