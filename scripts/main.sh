#!/usr/bin/env bash
# Installs the dependencies, builds the plug-in bundle and renders frames through it in the
# headless OpenFX host, on a generated resource tree. Output goes to out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

build=${BRELLIX_BUILD_ROOT:-$root/build}/release
out=$root/out
mkdir -p "$out"
export POCL_CACHE_DIR="$build/pocl-cache"
# The plug-in bundles and the tools the demo runs.
bash scripts/build.sh "$build" -DBRELLIX_BUILD_BENCHMARKS=OFF \
  --targets '^(PalvoroBrellix|brellix-ofxhost|brellix-resgen|brellix-framegen|brellix-contactsheet|brellix-overlay-shots)$'

bash scripts/render-demo.sh "$build" "$out"
