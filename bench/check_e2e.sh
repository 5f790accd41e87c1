#!/usr/bin/env bash
# bench/check_e2e.sh [MB] [SOURCE.edi]: the main job end to end. Makes one
# interchange of about MB megabytes (default 50) of 837 claims from the sets
# of a corpus 837 (bench/make_837.py), then times, in pairs (three rounds,
# the best of each), tolvex-check FILE 837.5010.X222.A1.sef >/dev/null
# against the engine's read path (tolvex-read-bench --read FILE: Include,
# Import, MoveNext to the end with a sink), and, where pyx12 is installed,
# pyx12's validator against tolvex-check on the 3 MB form of the file.
# Prints MB/s, the ratios and the peak memory of each. Run it on an
# optimised build (./run.sh builds one): TOLVEX_BIN names its bin folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${TOLVEX_BIN:-build/bin}"
corpus="${TOLVEX_CORPUS:-$(cd .. && pwd)/shared/corpus}"
mb="${1:-50}"
source="${2:-$corpus/edi/x12/sample837-original.edi}"
guide="$corpus/sef/pyx12/837.5010.X222.A1.sef"
rounds=3
for program in tolvex-check tolvex-read-bench tolvex-regsvr; do
  if [ ! -x "$bin/$program" ]; then
    echo "check_e2e.sh: $bin/$program is not built (./run.sh, or TOLVEX_BIN=...)" >&2
    exit 2
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TOLVEX_REGISTRY="${TOLVEX_REGISTRY:-$work/registry}"
mkdir -p "$TOLVEX_REGISTRY"
"$bin/tolvex-regsvr" "$bin/Tolvex_SEF.so" /s
"$bin/tolvex-regsvr" "$bin/Tolvex.so" /s

file="$work/claims.837"
sets="$(python3 bench/make_837.py "$source" "$file" "$mb")"
bytes="$(stat -c %s "$file")"
echo "file: $(awk -v b="$bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }'), $sets transaction sets in one group, from $(basename "$source")"

# run COMMAND...: the wall seconds and peak resident KiB of one run into
# $wall and $peak (a status up to $most, default 1, is an answer: tolvex-check
# answers 1 for findings; above that it failed).
run() {
  local status=0
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || status=$?
  if [ "$status" -gt "${most:-1}" ]; then
    echo "check_e2e.sh: $* failed ($status):" >&2
    head -5 "$work/stderr" >&2
    exit 2
  fi
  read -r wall peak <"$work/time"
}

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

check_wall="" check_peak=0 read_wall="" read_peak=0
for ((i = 1; i <= rounds; ++i)); do
  run "$bin/tolvex-check" "$file" "$guide"
  check_wall="$(best "$wall" "$check_wall")"
  [ "$peak" -gt "$check_peak" ] && check_peak="$peak"
  run "$bin/tolvex-read-bench" --read "$file"
  read_wall="$(best "$wall" "$read_wall")"
  [ "$peak" -gt "$read_peak" ] && read_peak="$peak"
done

report() {  # name wall peak
  awk -v n="$1" -v w="$2" -v p="$3" -v b="$bytes" \
    'BEGIN { printf "%-34s %7.2f s %7.1f MB/s %8.1f MiB peak\n", n, w, b / 1e6 / w, p / 1024 }'
}
report "tolvex-check >/dev/null" "$check_wall" "$check_peak"
report "engine read path (read bench)" "$read_wall" "$read_peak"
awk -v c="$check_wall" -v r="$read_wall" 'BEGIN { printf "tolvex-check / read path: %.2fx the time\n", c / r }'

if python3 -c 'import pyx12' 2>/dev/null; then
  small="$work/claims-3mb.837"
  python3 bench/make_837.py "$source" "$small" 3 >/dev/null
  small_bytes="$(stat -c %s "$small")"
  run "$bin/tolvex-check" "$small" "$guide"
  small_check="$wall" small_check_peak="$peak"
  most=255 run python3 -m pyx12.scripts.x12valid "$small"
  bytes="$small_bytes"
  report "tolvex-check, 3 MB" "$small_check" "$small_check_peak"
  report "pyx12 x12valid, 3 MB" "$wall" "$peak"
  awk -v c="$small_check" -v p="$wall" 'BEGIN { printf "pyx12 / tolvex-check: %.1fx the time\n", p / c }'
else
  echo "pyx12: not installed (pip install pyx12), not compared"
fi
