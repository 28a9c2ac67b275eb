# Every external dependency, found once and offered as imported targets.

find_package(Threads REQUIRED)

# OpenCL 1.2 API through the ICD loader (PoCL is the CPU device here).
set(CL_TARGET_OPENCL_VERSION 120)
find_package(OpenCL REQUIRED)

# OpenCV core + imgproc (grain-map resampling) and imgcodecs (the host's image files).
# A target whose BRELLIX_STATIC_OPENCV property is on (the plug-in bundle) links core and imgproc
# from the static build of the same OpenCV source that scripts/build-opencv-static.sh installs, so
# that it needs no OpenCV, TBB or GL library on the machine; every other target links the
# distribution's shared libraries (the host's image files need imgcodecs, which needs them).
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
set(BRELLIX_OPENCV_STATIC_DIR "/opt/palvoro-brellix/opencv-static" CACHE PATH
    "Where scripts/build-opencv-static.sh installed the static OpenCV core and imgproc")
find_library(OPENCV_STATIC_ZLIB_LIBRARY libz.a)
set(static_opencv_wanted "$<BOOL:$<TARGET_PROPERTY:BRELLIX_STATIC_OPENCV>>")
foreach(component core imgproc imgcodecs)
  find_library(OPENCV_${component}_LIBRARY opencv_${component} REQUIRED)
  add_library(brellix::opencv_${component} INTERFACE IMPORTED)
  target_include_directories(brellix::opencv_${component} SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
  if(component STREQUAL "imgcodecs")
    target_link_libraries(brellix::opencv_imgcodecs INTERFACE ${OPENCV_imgcodecs_LIBRARY})
    continue()
  endif()
  find_library(OPENCV_STATIC_${component}_LIBRARY libopencv_${component}.a
    PATHS "${BRELLIX_OPENCV_STATIC_DIR}/lib" NO_DEFAULT_PATH)
  if(NOT OPENCV_STATIC_${component}_LIBRARY OR NOT OPENCV_STATIC_ZLIB_LIBRARY)
    message(FATAL_ERROR "No static OpenCV ${component} under ${BRELLIX_OPENCV_STATIC_DIR}/lib or no libz.a: "
                        "run scripts/install-deps.sh (or scripts/build-opencv-static.sh)")
  endif()
endforeach()
# Each static archive is followed by what it needs, since the linker reads archives in order.
set(OPENCV_STATIC_core_ARCHIVES ${OPENCV_STATIC_core_LIBRARY} ${OPENCV_STATIC_ZLIB_LIBRARY})
set(OPENCV_STATIC_imgproc_ARCHIVES ${OPENCV_STATIC_imgproc_LIBRARY} ${OPENCV_STATIC_core_ARCHIVES})
foreach(component core imgproc)
  target_link_libraries(brellix::opencv_${component} INTERFACE
    "$<${static_opencv_wanted}:${OPENCV_STATIC_${component}_ARCHIVES}>"
    "$<$<NOT:${static_opencv_wanted}>:${OPENCV_${component}_LIBRARY}>" Threads::Threads ${CMAKE_DL_LIBS})
endforeach()

# The decoders the host's image reader reads each format with, bounding a file by their own
# reading of it: OpenEXR's core and C++ libraries, libtiff, libpng and libjpeg (the tests write
# their image files with the same libraries).
find_package(OpenEXR CONFIG REQUIRED)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# zlib: the tests' crafted files deflate their own chunks and strips.
find_package(ZLIB REQUIRED)

# Boost.PropertyTree is header-only.
find_package(Boost 1.74 REQUIRED)

# Crypto++ (gzip for packed bitmaps), linked from its static archive so that the bundle does not
# need the library under one distribution's file name.
find_path(CRYPTOPP_INCLUDE_DIR crypto++/gzip.h REQUIRED)
find_library(CRYPTOPP_STATIC_LIBRARY NAMES libcryptopp.a libcrypto++.a REQUIRED)
add_library(brellix::cryptopp INTERFACE IMPORTED)
target_include_directories(brellix::cryptopp SYSTEM INTERFACE ${CRYPTOPP_INCLUDE_DIR})
target_link_libraries(brellix::cryptopp INTERFACE ${CRYPTOPP_STATIC_LIBRARY})

# OpenGL for the on-screen controls; OSMesa draws them off-screen in tests.
find_package(OpenGL)
find_library(OSMESA_LIBRARY OSMesa)

if(BRELLIX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(BRELLIX_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# CUDA: the same kernel source compiled ahead of time, linked against the static runtime so the
# library loads where no driver is installed.
set(BRELLIX_CUDA_ARCHITECTURES "75-real;75-virtual;80-real;80-virtual;86-real;86-virtual"
    CACHE STRING "CUDA compute capabilities built as device code and PTX")
if(BRELLIX_ENABLE_CUDA)
  include(CheckLanguage)
  check_language(CUDA)
  if(CMAKE_CUDA_COMPILER)
    set(CMAKE_CUDA_ARCHITECTURES ${BRELLIX_CUDA_ARCHITECTURES})
    set(CMAKE_CUDA_STANDARD 17)
    set(CMAKE_CUDA_STANDARD_REQUIRED ON)
    set(CMAKE_CUDA_RUNTIME_LIBRARY Static)
    enable_language(CUDA)
    find_package(CUDAToolkit REQUIRED)
    set(BRELLIX_HAVE_CUDA ON)
  else()
    message(WARNING "nvcc not found: building without the CUDA form")
    set(BRELLIX_HAVE_CUDA OFF)
  endif()
else()
  set(BRELLIX_HAVE_CUDA OFF)
endif()
