#!/usr/bin/env bash
# Runs the tests of a build tree that carry a label: scripts/ctest-label.sh DIR LABEL [ctest options]
# A tree with no test of that label fails, since a stage with nothing to run would pass without
# checking anything.
set -euo pipefail
dir=$1 label=$2; shift 2
if ! ctest --test-dir "$dir" -N -L "$label" | grep -q 'Total Tests: [1-9]'; then
  echo "no test in $dir carries the label '$label': nothing to run" >&2
  exit 1
fi
exec ctest --test-dir "$dir" -L "$label" "$@"
