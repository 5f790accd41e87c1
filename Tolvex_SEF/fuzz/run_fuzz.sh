#!/usr/bin/env bash
# Builds the SEF engine's fuzz target with clang, AddressSanitizer and UBSan in
# its own folder and runs it for a bounded time.
#   Tolvex_SEF/fuzz/run_fuzz.sh [seconds]     (default 60; FUZZ_BUILD_DIR overrides the folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-$repo/build-fuzz}"
# FUZZ_PREBUILT=1: the folder is built already (test.sh builds every fuzz target at once).
[ -n "${FUZZ_PREBUILT:-}" ] || "$repo/tools/fuzz_build.sh" tolvex-sef-fuzz

# New inputs go to a fresh folder; the seeds are the corpus guidelines cut
# down to a dozen lines per section (a whole guideline takes seconds a run).
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvex-sef-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
i=0
for f in "$repo"/../shared/corpus/sef/*/* "$repo"/testdata/sef/*; do
  [ -f "$f" ] || continue
  awk 'BEGIN { RS = "\r\n"; ORS = "\r\n" } /^\./ { n = 0; print; next } { if (n++ < 12) print }' "$f" \
    >"$work/seeds/seed$i"
  i=$((i + 1))
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TMPDIR="$work"
# Inputs that fail are kept beside the build.
artifacts="$build/fuzz-artifacts-sef"
mkdir -p "$artifacts"
cd "$work"
"$build/bin/tolvex-sef-fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus" "$work/seeds"
