#!/usr/bin/env bash
# Installs, builds (optimised) and runs the main job: checks an interchange
# against its implementation guideline through the engine's automation
# interface.
#   ./run.sh                      the sample 810 invoice with its EIDX guideline
#   ./run.sh FILE GUIDELINE.sef   any other interchange
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
corpus="${TOLVEX_CORPUS:-$(cd .. && pwd)/shared/corpus}"
release=(-DCMAKE_BUILD_TYPE=Release -DTOLVEX_SANITIZE=OFF)
# The optimised build is profile-guided (TOLVEX_PGO=OFF ./run.sh: not): an
# instrumented engine first writes 20,000 purchase orders through automation
# and reads them, the sample invoice and 5 MB of 837 claims back; the build
# then uses those counts. Trained again only when a source changed.
pgo="${TOLVEX_PGO:-USE}"
compiler="$(c++ --version 2>/dev/null || true)"
if [ "$pgo" != OFF ] && { [[ $compiler != *"Free Software Foundation"* ]] ||
  [ ! -f "$corpus/sef/eidx/apo4010x.sef" ] || [ ! -f "$corpus/sef/eidx/ain4010x.sef" ]; }; then
  echo "run.sh: no GCC or no corpus guidelines for the training: the build is not profile-guided" >&2
  pgo=OFF
fi
if [ "$pgo" != OFF ]; then
  sources="$(find run.sh bench CMakeLists.txt cmake platform Tolvex_Core Tolvex_Service Tolvex_SEF Tolvex comm crypt tools \
    -type f -not -path '*/tests/*' -not -path '*/fuzz/*' -print0 | LC_ALL=C sort -z | xargs -0 cat |
    sha256sum | cut -c1-32)"
  if [ "$(cat build/pgo-trained 2>/dev/null)" != "$sources" ]; then
    cmake -S . -B build "${release[@]}" -DTOLVEX_PGO=GENERATE >/dev/null
    find build -name '*.gcda' -delete
    cmake --build build -j"$(nproc)" --target Tolvex Tolvex_SEF Tolvex_Core Tolvex_Service \
      tolvex-regsvr tolvex-write-bench tolvex-check
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/registry"
    # train MOST PROGRAM ARGS...: a status above MOST is told as a failure
    # (tolvex-check answers 1 for warnings, the benchmark 1 for a failure)
    train() {
      local most=$1 status=0
      shift
      TOLVEX_REGISTRY="$work/registry" TOLVEX_CORPUS="$corpus" "$@" >/dev/null || status=$?
      if [ "$status" -gt "$most" ]; then echo "run.sh: the training run $1 failed ($status)" >&2; fi
    }
    train 0 build/bin/tolvex-write-bench "$work/orders.x12" 20000
    train 1 build/bin/tolvex-check "$work/orders.x12" "$corpus/sef/eidx/apo4010x.sef"
    train 1 build/bin/tolvex-check testdata/edi/sample_810.x12 "$corpus/sef/eidx/ain4010x.sef"
    # health care claims (837P, HL loops, composites) as bench/check_e2e.sh checks them
    if [ -f "$corpus/edi/x12/sample837-original.edi" ] && [ -f "$corpus/sef/pyx12/837.5010.X222.A1.sef" ]; then
      python3 bench/make_837.py "$corpus/edi/x12/sample837-original.edi" "$work/claims.837" 5 >/dev/null
      train 1 build/bin/tolvex-check "$work/claims.837" "$corpus/sef/pyx12/837.5010.X222.A1.sef"
    fi
    rm -rf "$work"
    trap - EXIT
    echo "$sources" >build/pgo-trained
  fi
fi
cmake -S . -B build "${release[@]}" -DTOLVEX_PGO="$pgo" >/dev/null
# The modules, programs and benchmarks only; ./test.sh builds the tests.
cmake --build build -j"$(nproc)" --target deliverables
file="${1:-testdata/edi/sample_810.x12}"
guideline="${2:-$corpus/sef/eidx/ain4010x.sef}"
if [ ! -x build/bin/tolvex-check ]; then
  exec build/bin/tolvex-segments "$file"
fi
# The engine and the SEF engine are automation servers: register them (in
# the registry of TOLVEX_REGISTRY, default ~/.config/tolvex/registry).
build/bin/tolvex-regsvr build/bin/Tolvex_SEF.so /s
build/bin/tolvex-regsvr build/bin/Tolvex.so /s
exec build/bin/tolvex-check "$file" "$guideline"
