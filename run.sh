#!/usr/bin/env bash
# Installs what is missing, builds the viewer and starts it on PACK (default: the sample pack).
set -euo pipefail
cd "$(dirname "$0")"
# Qt's default platform here, X11, cannot start without a display: say so before building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ ${QT_QPA_PLATFORM:-xcb} == xcb* ]]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop session, or convert packs without one with mivo-convert (cmake --build build --target mivo-convert)" >&2
  exit 1
fi
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if ! cmake --build build --target help | grep -q '^mivo:'; then
  echo "run.sh: the viewer is not part of this build (is MIVO_WITH_UI or MIVO_PARTS set to leave it out?)" >&2
  exit 1
fi
# Only what runs: the viewer, and the sample pack when no PACK is given.
targets=(mivo)
[ $# -eq 0 ] && targets+=(mivo_sample_pack)
cmake --build build -j "$(nproc)" --target "${targets[@]}"
if [ $# -eq 0 ]; then
  exec build/bin/mivo "$PWD/build/sample/sample.pcd"
fi
exec build/bin/mivo "$@"
