#!/usr/bin/env bash
# Makes docs/colour-modes.png: the sample pack's sky in display colour, rolled off, and
# scene-linear as a colour-managed viewer shows it. Builds into BUILD_DIR (default
# build) if needed.
# Usage: scripts/colour-modes.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target mivo-colour-modes mivo_sample_pack
"$build/bin/mivo-colour-modes" "$build/sample/sample.pcd" docs/colour-modes.png
echo "wrote docs/colour-modes.png"
