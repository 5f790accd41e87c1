#!/usr/bin/env bash
# Configures the shared clang fuzz folder (AddressSanitizer, UBSan, libFuzzer
# coverage) and builds the given targets in it; `fuzzers` is every fuzz
# target with what it loads at run time.
#   tools/fuzz_build.sh <target>...     (FUZZ_BUILD_DIR overrides the folder, FUZZ_JOBS the jobs)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$repo/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTOLVEX_FUZZ=ON \
  -DTOLVEX_SANITIZE=ON -DTOLVEX_BENCH=OFF -DTOLVEX_LINKER=lld -DTOLVEX_UNITY=ON -DTOLVEX_SUBDIRS="Tolvex_Service;Tolvex_Core;comm;Tolvex_SEF;Tolvex;crypt" \
  >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "$@"
