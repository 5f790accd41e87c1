#!/usr/bin/env bash
# Builds the engine's read fuzz target with clang, AddressSanitizer and UBSan
# in the shared fuzz folder and runs it for a bounded time.
#   Tolvex/fuzz/run_fuzz.sh [seconds]     (default 60; FUZZ_BUILD_DIR overrides the folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-$repo/build-fuzz}"
# FUZZ_PREBUILT=1: the folder is built already (test.sh builds every fuzz target at once).
[ -n "${FUZZ_PREBUILT:-}" ] || "$repo/tools/fuzz_build.sh" tolvex-read-fuzz

# New inputs go to a fresh folder, with the registry and the temporary folder
# of the run; the seeds (our fixtures and the corpus interchanges) are read
# where they lie.
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvex-read-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/registry"
seeds=("$repo/testdata/edi")
for d in "$repo"/../shared/corpus/edi/*/; do
  [ -d "$d" ] && seeds+=("$d")
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TMPDIR="$work"
export TOLVEX_REGISTRY="$work/registry"
artifacts="$build/fuzz-artifacts-read"
mkdir -p "$artifacts"
cd "$work"
# FUZZ_RUN_JOBS > 1 runs that many fuzzing processes (their logs in the folder).
jobs=()
if [ "${FUZZ_RUN_JOBS:-1}" -gt 1 ]; then jobs=(-jobs="$FUZZ_RUN_JOBS" -workers="$FUZZ_RUN_JOBS"); fi
"$build/bin/tolvex-read-fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=16384 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "${jobs[@]}" "$work/corpus" "${seeds[@]}"
