#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test:
#   1. the normal build (with the CUDA form where nvcc exists) and all its tests;
#   2. an AddressSanitizer + UBSan build running the tests labelled 'asan';
#   3. a ThreadSanitizer build running the tests labelled 'tsan';
#   4. a short run of every libFuzzer target (BRELLIX_FUZZ_SECONDS each, default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
out=${BRELLIX_BUILD_ROOT:-$root/build}
mkdir -p "$out"
export CTEST_OUTPUT_ON_FAILURE=1
# PoCL caches compiled kernels; keep its cache inside the build tree.
export POCL_CACHE_DIR="$out/pocl-cache"

has_label() { ctest --test-dir "$1" -N -L "$2" | grep -q 'Total Tests: [1-9]'; }

echo "== sanitizer build (address, undefined)"
bash scripts/build.sh "$out/asan" -DBRELLIX_SANITIZE=address,undefined -DBRELLIX_BUILD_BENCHMARKS=OFF
if has_label "$out/asan" asan; then
  asan_ctest() {
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$out/asan" --timeout 900 "$@"
  }
  if ! asan_ctest -L asan -j "$jobs" --output-log "$out/asan-ctest.log"; then
    # The leak checker's exit-time tracer now and then crashes on the OpenCL driver's worker
    # threads ("LeakSanitizer has encountered a fatal error") after a test has passed: a failure
    # of the checker, not of the test. When that is in the log, the failed tests run once more,
    # one at a time; whatever fails again fails the run.
    grep -q 'LeakSanitizer has encountered a fatal error' "$out/asan-ctest.log"
    asan_ctest --rerun-failed
  fi
fi

echo "== sanitizer build (thread)"
# Only the concurrency tests run here, so only they are built.
bash scripts/build.sh "$out/tsan" -DBRELLIX_SANITIZE=thread -DBRELLIX_BUILD_BENCHMARKS=OFF \
  --targets 'concurrency.*_test$'
if has_label "$out/tsan" tsan; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$out/tsan" -L tsan -j "$jobs" --timeout 900
fi

if ls "$root"/tests/fuzz/CMakeLists.txt > /dev/null 2>&1; then
  echo "== fuzzers"
  bash scripts/build.sh "$out/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBRELLIX_BUILD_FUZZERS=ON -DBRELLIX_ENABLE_CUDA=OFF -DBRELLIX_BUILD_BENCHMARKS=OFF \
    --targets '^fuzz_'
  bash scripts/fuzz.sh "$out/fuzz" "${BRELLIX_FUZZ_SECONDS:-20}"
fi

echo "== main build and every test"
bash scripts/build.sh "$out/release"
ctest --test-dir "$out/release" -j "$jobs" --timeout 900
