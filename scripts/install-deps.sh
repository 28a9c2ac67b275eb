#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages (Debian 12, as root).
# The CUDA toolkit (nvcc) is expected from the machine; without it the CUDA form is skipped.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang llvm libclang-rt-dev
  # OpenCL on the CPU
  ocl-icd-opencl-dev opencl-headers pocl-opencl-icd clinfo
  # image codecs and resampling; the source package of the last two is built statically for the
  # bundle (build-opencv-static.sh, below), with zlib's static archive
  libopencv-core-dev libopencv-imgproc-dev libopencv-imgcodecs-dev dpkg-dev zlib1g-dev
  # the decoders the host's image reader reads each format with, bounding a file by their own
  # reading of it
  libopenexr-dev libtiff-dev libpng-dev libjpeg-dev
  # camera lists and packed bitmaps
  libboost-dev libcrypto++-dev
  # on-screen controls (OpenGL), rendered off-screen in tests
  libgl-dev libgl1-mesa-dev libosmesa6-dev
  # readers the exported .cube LUTs are checked with
  libopencolorio-dev ffmpeg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The bundle's own OpenCV core and imgproc, linked statically (once per machine and version).
if [ "$(id -u)" -eq 0 ]; then
  bash "$(dirname "$0")/build-opencv-static.sh"
else
  sudo --preserve-env=BRELLIX_OPENCV_STATIC_DIR,BRELLIX_BUILD_JOBS bash "$(dirname "$0")/build-opencv-static.sh"
fi
