#!/usr/bin/env bash
# Starts the viewer on the sample pack under Xvfb and takes screenshots at Base and at
# 16Base scrolled to the middle; docs/screenshot.png is the Base one, for the README.
# Then opens the Auto Conversion dialog over a home folder holding a copied disc,
# converts its packs and shoots the dialog (docs/autoconv.png).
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
[ -x "$build/bin/mivo-make-pack" ] || cmake --build "$build" --target mivo-make-pack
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
# A home of its own for the dialog: a copied disc of six Base packs and a folder for
# the bitmaps.
disc="$work/home/Photo CD 1996"
mkdir -p "$disc" "$work/home/Converted"
for n in 1 2 3 4 5 6; do
  "$build/bin/mivo-make-pack" --level 3 --seed "$n" "$disc/IMG000$n.PCD"
done
HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb \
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

# Ctrl+C opens the dialog. Its controls sit at fixed dialog units (361 x 242 for the
# whole dialog), so clicks are placed in those units.
xdotool windowfocus --sync "$window" key ctrl+c
dialog=$(timeout 20 xdotool search --sync --name "^Auto Conversion$" | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$dialog")"
click_dlu() {
  xdotool mousemove --window "$dialog" $(($1 * WIDTH / 361)) $(($2 * HEIGHT / 242)) click 1
  sleep 0.5
}
# The first row of each tree is "Converted", the second "Photo CD 1996".
click_dlu 30 14     # source tree, first row
xdotool key Down    # the disc's folder: the file list fills
sleep 0.5
click_dlu 125 206   # ALL
click_dlu 280 14    # destination tree, first row: Dest
import -window "$dialog" "$out/autoconv-ready.png"
click_dlu 307 235   # OK: the run, then "Conversion End"
sleep 2
import -window root "$out/autoconv-end.png"
xdotool key Return
sleep 1
import -window "$dialog" "$out/autoconv.png"
ls "$work/home/Converted" >"$out/autoconv-written.txt"

cp "$out/base.png" docs/screenshot.png
cp "$out/autoconv.png" docs/autoconv.png
echo "Wrote $out/base.png, $out/16base.png, $out/autoconv*.png, docs/screenshot.png and docs/autoconv.png"
