#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test, in this order:
#   1. an AddressSanitizer + UBSan build running the tests labelled 'asan';
#   2. a ThreadSanitizer build running the tests labelled 'tsan';
#   3. a short run of every libFuzzer target (BRELLIX_FUZZ_SECONDS each, default 20);
#   4. the normal build (with the CUDA form where nvcc exists) and all its tests.
# Each stage prints how long it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stage_start=$SECONDS
stage() {
  [ -z "${stage_name:-}" ] || echo "== $stage_name took $((SECONDS - stage_start)) s"
  stage_name=$1; stage_start=$SECONDS
  [ -z "$stage_name" ] || echo "== $stage_name"
}

stage "dependencies"
bash scripts/install-deps.sh

jobs=$(nproc)
out=${BRELLIX_BUILD_ROOT:-$root/build}
mkdir -p "$out"
export CTEST_OUTPUT_ON_FAILURE=1
# PoCL caches compiled kernels; keep its cache inside the build tree. The sanitizer runs do not
# depend on what it holds: the test binaries' leak-check options (tests/support/lsan_suppressions.cpp)
# keep the leak checker's tracer away from the thread-local storage it crashed on once PoCL loaded
# kernels from a warm cache.
export POCL_CACHE_DIR="$out/pocl-cache"

# The sanitizer trees register each test binary as one test (its tests in one process): there
# the shared set-up of a binary's tests (resource tree, kernel program) costs most.
stage "sanitizer build and tests (address, undefined)"
bash scripts/build.sh "$out/asan" -DBRELLIX_SANITIZE=address,undefined -DBRELLIX_BUILD_BENCHMARKS=OFF \
  -DBRELLIX_TESTS_PER_BINARY=ON
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  bash scripts/ctest-label.sh "$out/asan" asan -j "$jobs" --timeout 900

stage "sanitizer build and tests (thread)"
# Only the concurrency tests run here, so only they are built.
bash scripts/build.sh "$out/tsan" -DBRELLIX_SANITIZE=thread -DBRELLIX_BUILD_BENCHMARKS=OFF \
  -DBRELLIX_TESTS_PER_BINARY=ON --targets 'concurrency.*_test$'
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  bash scripts/ctest-label.sh "$out/tsan" tsan -j "$jobs" --timeout 900

if ls "$root"/tests/fuzz/CMakeLists.txt > /dev/null 2>&1; then
  stage "fuzzers"
  bash scripts/build.sh "$out/fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DBRELLIX_BUILD_FUZZERS=ON -DBRELLIX_ENABLE_CUDA=OFF -DBRELLIX_BUILD_BENCHMARKS=OFF \
    --targets '^fuzz_'
  bash scripts/fuzz.sh "$out/fuzz" "${BRELLIX_FUZZ_SECONDS:-20}"
fi

stage "main build and every test"
bash scripts/build.sh "$out/release"
ctest --test-dir "$out/release" -j "$jobs" --timeout 900
stage ""
