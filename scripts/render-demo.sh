#!/usr/bin/env bash
# The main job: generates a resource tree and a test frame, then renders the frame through an
# OpenFX plug-in in the headless host, from host memory and from OpenCL buffers.
#   scripts/render-demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1; out=$2
mkdir -p "$out"

"$build/tools/resgen/brellix-resgen" "$out/resources" > "$out/resgen.log"
echo "resource tree: $(find "$out/resources" -type f | wc -l) files under $out/resources/Sebrant"
export ProgramData="$out/resources"
export LOCALAPPDATA="$out/state"

"$build/tools/framegen/brellix-framegen" "$out/frame.exr" 1280 720

bundle=$(find "$build" -type d -name 'PalvoroBrellix.ofx.bundle' | head -n 1)
params=()
if [ -z "$bundle" ]; then
  # Until the film-emulation plug-in is part of the build, the demo drives the test plug-in.
  bundle=$(find "$build" -type d -name 'TestInvert.ofx.bundle' | head -n 1)
fi
[ -n "$bundle" ] || { echo "no plug-in bundle was built" >&2; exit 1; }

host="$build/tools/ofxhost/brellix-ofxhost"
echo "plug-in: $bundle"
"$host" --bundle "$bundle" --in "$out/frame.exr" --out "$out/list.exr" --list-params > "$out/params.txt"
"$host" --bundle "$bundle" --in "$out/frame.exr" --out "$out/frame-host-memory.exr" "${params[@]}"
"$host" --bundle "$bundle" --in "$out/frame.exr" --out "$out/frame-opencl.exr" --opencl "${params[@]}"
"$host" --bundle "$bundle" --in "$out/frame.exr" --out "$out/frame-preview.png" --opencl "${params[@]}"
echo "rendered: $out/frame-host-memory.exr $out/frame-opencl.exr $out/frame-preview.png"
