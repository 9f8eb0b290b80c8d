#!/usr/bin/env bash
# Starts the viewer on the sample pack under Xvfb and takes screenshots at Base and at
# 16Base scrolled to the middle. Then drives the Auto Conversion dialog over a home folder
# holding a copied disc: chooses the disc's folder, ALL and the destination by their names,
# converts, checks that every pack was converted, and only then shoots the dialog.
# Usage: scripts/screenshot.sh [--out DIR] [BUILD_DIR]
#   --out DIR  where the pictures go (default: a new temporary folder, printed at the end)
#   BUILD_DIR  default: build
# It writes nothing into the source tree but the build folder. screenshot.png and
# autoconv.png are the pictures the README shows: copy them into docs/ to update it.
set -euo pipefail
caller=$PWD
out=""
build=build
while [ $# -gt 0 ]; do
  case $1 in
  --out) out=${2:?--out needs a folder}; shift 2 ;;
  --out=*) out=${1#--out=}; shift ;;
  -*) echo "screenshot.sh: unknown option $1 (usage: scripts/screenshot.sh [--out DIR] [BUILD_DIR])" >&2; exit 2 ;;
  *) build=$1; shift ;;
  esac
done
[ -z "$out" ] && out=$(mktemp -d "${TMPDIR:-/tmp}/mivo-screenshots.XXXXXX")
[[ $out == /* ]] || out=$caller/$out
cd "$(dirname "$0")/.."
screen=1280x960x24

# The dialog's driver is built with the tests.
./scripts/install-deps.sh --test xvfb x11-apps imagemagick xauth xdotool
mkdir -p "$out" "$build"
log=$build/screenshot.log
if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^BUILD_TESTING:BOOL=ON$' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >"$log" 2>&1 \
    || { cat "$log" >&2; exit 1; }
fi
cmake --build "$build" --target mivo mivo_sample_pack mivo-make-pack mivo-autoconv-shot >>"$log" 2>&1 \
  || { tail -n 60 "$log" >&2; echo "screenshot.sh: the build failed (log: $log)" >&2; exit 1; }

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
mkdir -p "$work/config" "$work/runtime" "$work/home"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
HOME="$work/home" "$build/bin/mivo" "$PWD/$build/sample/sample.pcd" >"$work/mivo.log" 2>&1 &
mivo_pid=$!

window=$(timeout 20 xdotool search --sync --name "^sample.pcd - MIVO$" | head -n 1)
sleep 1
import -window "$window" "$out/screenshot.png"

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
kill "$mivo_pid"
wait "$mivo_pid" 2>/dev/null || true
mivo_pid=""

# The dialog over a home of its own: a copied disc of six Base packs and a folder for the
# bitmaps. Its driver finds every control by name, whatever else the home holds.
disc="$work/home/Photo CD 1996"
mkdir -p "$disc" "$work/home/Converted"
for n in 1 2 3 4 5 6; do
  "$build/bin/mivo-make-pack" --level 3 --seed "$n" "$disc/IMG000$n.PCD"
done
HOME="$work/home" "$build/tests/mivo-autoconv-shot" "Photo CD 1996" Converted 6 "$out"
ls "$work/home/Converted" >"$out/autoconv-written.txt"

echo "Wrote screenshot.png, 16base.png and autoconv*.png into $out"
