#!/usr/bin/env bash
# Builds the static, position-independent OpenCV core and imgproc libraries that the plug-in
# bundle links, from the distribution's own OpenCV source package at the version of the installed
# shared libraries (so the grain map's resampling runs the same code), configured as the
# distribution configures them on this architecture except for what would tie the bundle to
# other shared libraries: no TBB (threads come from OpenCV's own pthreads pool), no OpenGL, no
# LAPACK, no OpenCL, zlib from its static archive. Installs into BRELLIX_OPENCV_STATIC_DIR
# (default /opt/palvoro-brellix/opencv-static) and does nothing when that holds this version
# built with these options (its stamp file says so). A folder there that holds files but no
# stamp is not ours and is refused, untouched. The build installs into a new folder beside it,
# which then takes its place: a failed build leaves an older install whole.
# Called by scripts/install-deps.sh (as root: it fetches the source with apt).
set -euo pipefail

prefix=${BRELLIX_OPENCV_STATIC_DIR:-/opt/palvoro-brellix/opencv-static}
prefix=$(realpath -ms -- "$prefix")
version=$(dpkg-query -W -f='${source:Version}' libopencv-core-dev)

# The distribution's release flags without debug information, and its CPU baseline and dispatch
# set for x86-64.
flags="-O2 -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2 -DNDEBUG"
# The build's folder is new each time: the source paths that OpenCV's messages keep (__FILE__)
# are recorded below this name instead, so that no random path reaches the bundle.
source_name=opencv-static
options=(
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$flags" -DCMAKE_CXX_FLAGS_RELEASE="$flags"
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DBUILD_LIST=core,imgproc
  -DCPU_BASELINE=SSE2 -DCPU_BASELINE_DISABLE=SSE3 -DCPU_DISPATCH="SSE4_1;SSE4_2;AVX;FP16;AVX2;AVX512_SKX"
  -DWITH_TBB=OFF -DWITH_OPENMP=OFF -DWITH_PTHREADS_PF=ON -DWITH_OPENGL=OFF -DWITH_OPENCL=OFF
  -DWITH_LAPACK=OFF -DWITH_EIGEN=OFF -DWITH_IPP=OFF -DWITH_ITT=OFF -DWITH_CAROTENE=OFF -DWITH_CUDA=OFF
  -DWITH_VA=OFF -DWITH_VA_INTEL=OFF -DWITH_OPENVX=OFF -DWITH_QT=OFF -DWITH_GTK=OFF -DWITH_VTK=OFF
  -DWITH_TIFF=OFF -DWITH_WEBP=OFF -DWITH_OPENJPEG=OFF -DWITH_JASPER=OFF -DWITH_OPENEXR=OFF -DWITH_JPEG=OFF
  -DWITH_PNG=OFF -DWITH_PROTOBUF=OFF -DBUILD_PROTOBUF=OFF -DWITH_QUIRC=OFF -DWITH_ADE=OFF -DWITH_FFMPEG=OFF
  -DWITH_GSTREAMER=OFF -DWITH_1394=OFF -DWITH_V4L=OFF
  -DWITH_IMGCODEC_HDR=OFF -DWITH_IMGCODEC_SUNRASTER=OFF -DWITH_IMGCODEC_PXM=OFF -DWITH_IMGCODEC_PFM=OFF
  -DBUILD_ZLIB=OFF -DZLIB_LIBRARY=/usr/lib/x86_64-linux-gnu/libz.a -DZLIB_INCLUDE_DIR=/usr/include
  -DBUILD_TESTS=OFF -DBUILD_PERF_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_opencv_apps=OFF
  -DBUILD_JAVA=OFF -DBUILD_opencv_python2=OFF -DBUILD_opencv_python3=OFF -DOPENCV_GENERATE_PKGCONFIG=OFF
  -DBUILD_INFO_SKIP_TIMESTAMP=ON -DENABLE_PRECOMPILED_HEADERS=OFF -DOPENCV_DOWNLOAD_TRIES_LIST=
)

# The stamp: the source version, then a hash of the options above, so that changed options build
# again. (A stamp of the source version alone, as older forms of this script wrote, builds again.)
stamp_name=source-version
stamp_text="$version
options $(printf '%s\n' "${options[@]}" "file-prefix-map=$source_name" | sha256sum | cut -d' ' -f1)"
stamp="$prefix/$stamp_name"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$stamp_text" ]; then
  exit 0
fi
if { [ -e "$prefix" ] && ! [ -d "$prefix" ]; } ||
   { [ -d "$prefix" ] && ! [ -f "$stamp" ] && [ -n "$(ls -A "$prefix")" ]; }; then
  echo "build-opencv-static.sh: $prefix is not an earlier install of this script (no $stamp_name" \
       "in it); choose another BRELLIX_OPENCV_STATIC_DIR" >&2
  exit 1
fi
echo "== static OpenCV core and imgproc $version (once per machine)"

parent=$(dirname "$prefix")
mkdir -p "$parent"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The new install is made beside the old one, so that it replaces it by a rename.
staging=$(mktemp -d "$parent/.$(basename "$prefix").new.XXXXXX")
trap 'rm -rf "$work" "$staging"' EXIT

# Source lines for the machine's own Debian mirrors, in a private apt state: the machine's apt
# configuration and package lists stay as they are.
mkdir -p "$work/apt/parts" "$work/apt/lists/partial" "$work/apt/archives/partial"
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] && sed 's/^Types: deb$/Types: deb-src/' "$list" > "$work/apt/parts/$(basename "$list")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > "$work/apt/parts/main.list"
fi
apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
             -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "opencv=$version")
# apt has checked the files against the signed source index; the .dsc's own signature would need
# the Debian developers' keyring, so dpkg-source's warning about it is kept in the log.
dpkg-source -x "$work"/opencv_*.dsc "$work/src" > "$work/unpack.log" 2>&1 || { cat "$work/unpack.log"; exit 1; }

launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$work"  # the folder is new each time; the paths below it are not
fi
# The path map goes in through a file run after OpenCV's project() rather than through the flags,
# which OpenCV copies into its build information (and so into the bundle).
printf 'add_compile_options("-ffile-prefix-map=%s=%s")\n' "$work" "$source_name" > "$work/map-paths.cmake"
cmake -S "$work/src" -B "$work/build" -G Ninja "${launcher[@]}" "${options[@]}" \
  -DCMAKE_PROJECT_OpenCV_INCLUDE="$work/map-paths.cmake" \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --parallel "${BRELLIX_BUILD_JOBS:-$(nproc)}" > "$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }
cmake --install "$work/build" --prefix "$staging" > /dev/null
echo "$stamp_text" > "$staging/$stamp_name"
chmod 755 "$staging"  # mktemp made it private

# The swap: the old install (ours, or an empty folder) moves aside, the new one takes its name.
old=""
if [ -d "$prefix" ]; then
  old=$(mktemp -d "$parent/.$(basename "$prefix").old.XXXXXX")
  mv -T "$prefix" "$old"
fi
if ! mv -T "$staging" "$prefix"; then
  [ -z "$old" ] || mv -T "$old" "$prefix"
  exit 1
fi
[ -z "$old" ] || rm -rf "$old"
