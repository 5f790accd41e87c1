#!/usr/bin/env bash
# Installs, builds (optimised) and runs the main job on a sample file.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTOLVEX_SANITIZE=OFF >/dev/null
cmake --build build -j"$(nproc)"
sample="${1:-testdata/edi/sample_810.x12}"
if [ -x build/bin/tolvex-segments ]; then
  exec build/bin/tolvex-segments "$sample"
else
  exec build/bin/tolvex-smoke
fi
