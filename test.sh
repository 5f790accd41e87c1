#!/usr/bin/env bash
# Installs, builds with AddressSanitizer and UBSan, and runs every test:
# a bounded fuzz run of the translation core, then the whole CTest suite.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs="$(nproc)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVEX_SANITIZE=ON -DTOLVEX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
if [ -x Tolvex_Core/fuzz/run_fuzz.sh ] && [ -z "${TOLVEX_SKIP_FUZZ:-}" ]; then
  FUZZ_JOBS="$jobs" Tolvex_Core/fuzz/run_fuzz.sh "${TOLVEX_FUZZ_SECONDS:-60}" 2>&1 | tail -n 15
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$jobs" "$@"
