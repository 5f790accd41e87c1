#!/usr/bin/env bash
# Installs, builds with AddressSanitizer, UBSan and the developer warnings
# (CMakePresets.json "asan") and runs every test: bounded fuzz runs of the
# translation core, of the SEF reader and of the engine's reading, then the
# whole CTest suite.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs="$(nproc)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
# The fuzz targets share one clang build folder (build-fuzz); each runs for
# TOLVEX_FUZZ_SECONDS (default 45).
if [ -z "${TOLVEX_SKIP_FUZZ:-}" ]; then
  for fuzz in Tolvex_Core/fuzz/run_fuzz.sh Tolvex_SEF/fuzz/run_fuzz.sh Tolvex/fuzz/run_fuzz.sh; do
    if [ -x "$fuzz" ]; then
      FUZZ_JOBS="$jobs" "$fuzz" "${TOLVEX_FUZZ_SECONDS:-45}" 2>&1 | tail -n 15
    fi
  done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$jobs" "$@"
