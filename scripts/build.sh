#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh DIR [cmake options...] [--targets PATTERN]
# With --targets, only the targets whose names match the extended regular expression PATTERN
# are built (and what they need), and a pattern that matches none fails; otherwise everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
mkdir -p "$(dirname "$dir")"
options=(); pattern=""
while [ $# -gt 0 ]; do
  case "$1" in
    --targets) pattern=$2; shift 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
targets=()
if [ -n "$pattern" ]; then
  mapfile -t targets < <(ninja -C "$dir" -t targets all | sed -n 's/^\([A-Za-z0-9_.+-]*\): phony$/\1/p' \
                         | grep -E "$pattern" | grep -v '^cmake_')
  [ ${#targets[@]} -gt 0 ] || { echo "no target matches $pattern" >&2; exit 1; }
fi
cmake --build "$dir" --parallel "${BRELLIX_BUILD_JOBS:-$(nproc)}" ${targets[@]:+--target "${targets[@]}"}
