#!/usr/bin/env bash
# Installs what the viewer needs if it is missing, builds the viewer and starts it on
# PACK (default: the sample pack). A relative PACK is taken from the folder run.sh is
# called from. Usage: run.sh [PACK]
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")"
here=$PWD

# Qt's default platform here, X11, cannot start without a display: say so before building,
# with commands that work from anywhere, on a fresh clone too.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [[ ${QT_QPA_PLATFORM:-xcb} == xcb* ]]; then
  q=$(printf '%q' "$here")
  if [ -f build/CMakeCache.txt ]; then
    make_convert="cmake --build $q/build --target mivo-convert"
  else
    make_convert="$q/scripts/install-deps.sh --viewer && cmake -S $q -B $q/build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMIVO_WITH_BENCH=OFF && cmake --build $q/build --target mivo-convert"
  fi
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop session, or convert packs without one with mivo-convert, built by: $make_convert (then see $q/build/bin/mivo-convert --help)" >&2
  exit 1
fi

./scripts/install-deps.sh --viewer
# A fresh build folder is configured for the programs alone, which need no test
# libraries; one configured before keeps its options (test.sh turns the tests on itself).
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMIVO_WITH_BENCH=OFF >/dev/null
fi
if ! cmake --build build --target help | grep -q '^mivo:'; then
  echo "run.sh: the viewer is not part of this build (is MIVO_WITH_UI or MIVO_PARTS set to leave it out?)" >&2
  exit 1
fi
# Only what runs: the viewer, and the sample pack when no PACK is given.
targets=(mivo)
[ $# -eq 0 ] && targets+=(mivo_sample_pack)
cmake --build build -j "$(nproc)" --target "${targets[@]}"
if [ $# -eq 0 ]; then
  exec build/bin/mivo "$here/build/sample/sample.pcd"
fi
# The viewer takes its whole command line as one path, or exactly --help or --version
# when no file has that name.
pack="$*"
if [[ $pack != /* ]] && ! { [[ $pack == --help || $pack == --version ]] && [ ! -e "$caller/$pack" ]; }; then
  pack="$caller/$pack"
fi
exec build/bin/mivo "$pack"
