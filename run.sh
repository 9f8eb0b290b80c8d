#!/usr/bin/env bash
# Installs what is missing, builds Mivo and starts the viewer on PACK (default: the sample pack).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target all mivo_sample_pack
if [ ! -x build/bin/mivo ]; then
  echo "run.sh: the viewer was not built (is MIVO_WITH_UI or MIVO_PARTS set to leave it out?)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  exec build/bin/mivo "$PWD/build/sample/sample.pcd"
fi
exec build/bin/mivo "$@"
