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
# The fuzz targets share one clang build folder (build-fuzz), built at once;
# each then runs for TOLVEX_FUZZ_SECONDS (default 45), one a core, so as many
# run side by side as there are cores.
if [ -z "${TOLVEX_SKIP_FUZZ:-}" ]; then
  fuzzers=()
  for fuzz in Tolvex_Core/fuzz/run_fuzz.sh Tolvex_SEF/fuzz/run_fuzz.sh Tolvex/fuzz/run_fuzz.sh; do
    if [ -x "$fuzz" ]; then fuzzers+=("$fuzz"); fi
  done
  FUZZ_JOBS="$jobs" tools/fuzz_build.sh fuzzers
  logs="$(mktemp -d)"
  trap 'rm -rf "$logs"' EXIT
  failed=0
  for ((first = 0; first < ${#fuzzers[@]}; first += jobs)); do
    pids=()
    for ((i = first; i < first + jobs && i < ${#fuzzers[@]}; i++)); do
      FUZZ_PREBUILT=1 "${fuzzers[$i]}" "${TOLVEX_FUZZ_SECONDS:-45}" >"$logs/$i" 2>&1 &
      pids+=("$!")
    done
    for ((i = first; i < first + ${#pids[@]}; i++)); do
      status=0
      wait "${pids[$((i - first))]}" || status=$?
      echo "== ${fuzzers[$i]} (exit $status)"
      tail -n 15 "$logs/$i"
      if [ "$status" -ne 0 ]; then failed=1; fi
    done
  done
  if [ "$failed" -ne 0 ]; then exit 1; fi
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-asan
ctest --output-on-failure -j"$jobs" "$@"
