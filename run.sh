#!/usr/bin/env bash
# Installs, builds (optimised) and runs the main job: checks an interchange
# against its implementation guideline through the engine's automation
# interface.
#   ./run.sh                      the sample 810 invoice with its EIDX guideline
#   ./run.sh FILE GUIDELINE.sef   any other interchange
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVEX_SANITIZE=OFF >/dev/null
cmake --build build -j"$(nproc)"
corpus="${TOLVEX_CORPUS:-$(cd .. && pwd)/shared/corpus}"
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
