#!/usr/bin/env bash
# Installs what is missing, builds Mivo and starts the viewer on PACK (default: the sample pack).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/mivo ]; then
  echo "The viewer is not built yet; the sample pack is at build/sample/sample.pcd." >&2
  exit 0
fi
if [ $# -eq 0 ]; then
  exec build/bin/mivo "$PWD/build/sample/sample.pcd"
fi
exec build/bin/mivo "$@"
