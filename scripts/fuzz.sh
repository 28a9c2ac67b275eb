#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while: scripts/fuzz.sh BUILD_DIR SECONDS
# A target runs with a memory limit of 2 GB, or the options in tests/fuzz/<target>.options (the
# image targets' take -timeout=10 too, so an input that makes a decoder spin fails the run as one
# that makes it allocate does); a target whose seed program (seeds_<target>) was built starts from
# the files it writes.
set -euo pipefail
dir=$1; seconds=${2:-60}
options_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/fuzz"
shopt -s nullglob
found=0
for fuzzer in "$dir"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  found=1
  name=$(basename "$fuzzer")
  corpus="$dir/fuzz-corpus/$name"; mkdir -p "$corpus"
  limits=(-rss_limit_mb=2048)
  [ -f "$options_dir/$name.options" ] && read -r -a limits < "$options_dir/$name.options"
  if [ -x "$dir/tests/fuzz/seeds_$name" ]; then
    "$dir/tests/fuzz/seeds_$name" "$corpus" || { echo "the seeds of $name could not be written" >&2; exit 1; }
  fi
  echo "-- $name for ${seconds}s (${limits[*]})"
  "$fuzzer" -max_total_time="$seconds" "${limits[@]}" -print_final_stats=1 "$corpus" \
    > "$dir/$name.log" 2>&1 || { tail -50 "$dir/$name.log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "$dir/$name.log" || true
done
[ "$found" = 1 ] || { echo "no fuzz target in $dir/tests/fuzz: nothing was fuzzed" >&2; exit 1; }
