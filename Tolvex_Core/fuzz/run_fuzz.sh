#!/usr/bin/env bash
# Builds the core's fuzz target with clang, AddressSanitizer and UBSan in its
# own folder and runs it for a bounded time.
#   Tolvex_Core/fuzz/run_fuzz.sh [seconds]     (default 60; FUZZ_BUILD_DIR overrides the folder)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-${FUZZ_SECONDS:-60}}"
build="${FUZZ_BUILD_DIR:-$repo/build-fuzz}"
# FUZZ_PREBUILT=1: the folder is built already (test.sh builds every fuzz target at once).
[ -n "${FUZZ_PREBUILT:-}" ] || "$repo/tools/fuzz_build.sh" tolvex-core-fuzz

# New inputs go to a fresh folder; the seeds are read where they lie.
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvex-core-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/seeds"
# Seeds: our fixtures and the shared corpus, each prefixed with an options byte.
i=0
for f in "$repo"/testdata/edi/* "$repo"/../shared/corpus/edi/*/*; do
  [ -f "$f" ] || continue
  for opt in '\x00' '\x02' '\x09'; do
    { printf "$opt"; cat "$f"; } >"$work/seeds/seed$i"
    i=$((i + 1))
  done
done

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TMPDIR="$work"
# Inputs that fail are kept beside the build.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
cd "$work"
"$build/bin/tolvex-core-fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus" "$work/seeds"
