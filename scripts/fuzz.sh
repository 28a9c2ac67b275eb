#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
dir=$1; seconds=${2:-60}
shopt -s nullglob
found=0
for fuzzer in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  corpus="$dir/fuzz-corpus/$name"; mkdir -p "$corpus"
  echo "-- $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
    > "$dir/$name.log" 2>&1 || { tail -50 "$dir/$name.log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$dir/$name.log" || true
done
[ "$found" = 1 ] || { echo "no fuzz target in $dir/tests/fuzz: nothing was fuzzed" >&2; exit 1; }
