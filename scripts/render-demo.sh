#!/usr/bin/env bash
# Renders frames through the plug-in with the headless host: scripts/render-demo.sh BUILD OUT
set -euo pipefail
build=$1; out=$2
mkdir -p "$out"
echo "Built: $(find "$build" -maxdepth 3 -name '*.ofx.bundle' -o -maxdepth 3 -name 'brellix-*' -type f | sort | tr '\n' ' ')"
