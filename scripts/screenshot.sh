#!/usr/bin/env bash
# Starts the viewer on the sample pack under Xvfb and takes screenshots at Base and at
# 16Base scrolled to the middle; docs/screenshot.png is the Base one, for the README.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build; both shots land in
# BUILD_DIR/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$build/screenshots"
screen=1280x960x24

./scripts/install-deps.sh xvfb x11-apps imagemagick xauth xdotool
if [ ! -x "$build/bin/mivo" ] || [ ! -f "$build/sample/sample.pcd" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target mivo mivo_sample_pack
fi
mkdir -p "$out" docs

work=$(mktemp -d)
xvfb_pid=""
mivo_pid=""
cleanup() {
  [ -n "$mivo_pid" ] && kill "$mivo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

# A profile and runtime folder of its own, so the user's recent-file list stays untouched.
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
  "$build/bin/mivo" "$PWD/$build/sample/sample.pcd" >"$work/mivo.log" 2>&1 &
mivo_pid=$!

window=$(timeout 20 xdotool search --sync --name "^sample.pcd - MIVO$" | head -n 1)
sleep 1
import -window "$window" "$out/base.png"

# Two single clicks (further apart than a double click) step Base -> 4Base -> 16Base.
xdotool mousemove --window "$window" 200 200
for _ in 1 2; do
  xdotool click 1
  sleep 1.5
done

# Wheel steps of three lines, a line being a hundredth of the picture, towards the
# middle. The view is the window less the bars around it (about 85 pixels high and a
# 15-pixel scroll bar wide).
eval "$(xdotool getwindowgeometry --shell "$window")"
notch_y=$((3 * 2048 / 100))
notch_x=$((3 * 3072 / 100))
down=$(( ((2048 - (HEIGHT - 85)) / 2 + notch_y / 2) / notch_y ))
right=$(( ((3072 - (WIDTH - 15)) / 2 + notch_x / 2) / notch_x ))
xdotool click --repeat "$down" --delay 20 5
xdotool click --repeat "$right" --delay 20 7
sleep 1
import -window "$window" "$out/16base.png"

cp "$out/base.png" docs/screenshot.png
echo "Wrote $out/base.png, $out/16base.png and docs/screenshot.png"
