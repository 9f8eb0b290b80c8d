#!/usr/bin/env bash
# Measures mivo-convert against its budgets, whole process, medians: one 16Base pack to
# BMP and to PNG, one Base pack to PNG, the peak memory of one 16Base conversion, 64
# 16Base packs at -j 4 against -j 1, a dry run over a tree of 10,000 files in 500
# folders, and 100 packs read from an ISO image against the same packs in a folder, at
# -j 1 and at the default -j; pinned with taskset: one 16Base pack to PNG on one core and
# on four, to TIFF on four (8-bit against the PNG, and 16-bit roll-off), 16 16Base packs
# to BMP at -j 1 on one core; the size of a 16Base PNG and of its TIFFs, and the peak
# memory of a 16Base TIFF against its PNG; turned against upright on one core (linear and
# roll-off 16-bit TIFF, PNG); 32 16Base packs to PNG with --manifest against
# without, and --verify against sha256sum. Exits 1 when a budget is missed.
# Usage: bench/convert_bench.sh [BUILD_DIR]   (default: build; run ninja there first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
./scripts/install-deps.sh hyperfine time xorriso

convert=$build/bin/mivo-convert
make_pack=$build/bin/mivo-make-pack
for tool in "$convert" "$make_pack"; do
  [ -x "$tool" ] || { echo "missing $tool: build with the convert and cli parts first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/many"
"$make_pack" --level 5 --seed 1 "$work/16base.pcd"
"$make_pack" --level 3 --seed 1 "$work/base.pcd"
# copies LEVEL COUNT FOLDER PREFIX SEED: COUNT packs of the level, in four orientations,
# named PREFIX001.PCD and up.
copies() {
  local o i
  for o in 0 1 2 3; do
    "$make_pack" --level "$1" --orientation "$o" --seed $(($5 + o)) "$work/level$1-$o.pcd"
  done
  for i in $(seq -w 1 "$2"); do
    cp "$work/level$1-$((10#$i % 4)).pcd" "$3/$4$i.PCD"
  done
}
copies 5 64 "$work/many" IMG00 2

failed=0
verdict() { # name value budget unit: value <= budget passes
  local ok=PASS
  awk -v v="$2" -v b="$3" 'BEGIN { exit !(v <= b) }' || { ok=FAIL; failed=1; }
  printf '%-34s %10s %-3s (budget %s %s) %s\n' "$1" "$2" "$4" "$3" "$4" "$ok"
}

# Median wall time in ms of a command, from hyperfine's CSV (command,mean,stddev,median,...).
median_ms() {
  local runs=$1; shift
  hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$work/t.csv" "$*" >/dev/null
  awk -F, 'NR == 2 { printf "%.1f", $(NF - 4) * 1000 }' "$work/t.csv" # from the end: the command may hold commas
}

echo "mivo-convert on $(nproc) processors ($(uname -m)); medians"
verdict "16Base -> BMP, whole process" "$(median_ms 30 "$convert" --quiet --overwrite -f bmp -o "$work/out" "$work/16base.pcd")" 150 ms
verdict "16Base -> PNG, whole process" "$(median_ms 20 "$convert" --quiet --overwrite -f png -o "$work/out" "$work/16base.pcd")" 450 ms
verdict "Base -> PNG, whole process" "$(median_ms 50 "$convert" --quiet --overwrite -f png -o "$work/out" "$work/base.pcd")" 40 ms

# The processors this script may use, one number a line.
allowed_cpus() {
  local part
  for part in $(grep Cpus_allowed_list /proc/self/status | cut -f2 | tr , ' '); do
    case $part in
      *-*) seq "${part%-*}" "${part#*-}" ;;
      *) echo "$part" ;;
    esac
  done
}
mapfile -t cpus < <(allowed_cpus)
one_cpu=${cpus[-1]}
verdict "16Base -> PNG, one core" \
  "$(median_ms 20 taskset -c "$one_cpu" "$convert" --quiet --overwrite -f png -o "$work/out" "$work/16base.pcd")" 200 ms
if [ "${#cpus[@]}" -ge 4 ]; then
  four_cpus=$(printf '%s,' "${cpus[@]: -4}")
  verdict "16Base -> PNG, four cores" \
    "$(median_ms 20 taskset -c "${four_cpus%,}" "$convert" --quiet --overwrite -f png -o "$work/out" "$work/16base.pcd")" 80 ms
  # TIFF against PNG in turns, so that both see the same machine.
  tiff_runs=() png_runs=()
  for _ in 1 2 3 4 5; do
    tiff_runs+=("$(median_ms 5 taskset -c "${four_cpus%,}" "$convert" --quiet --overwrite -f tiff -o "$work/out" "$work/16base.pcd")")
    png_runs+=("$(median_ms 5 taskset -c "${four_cpus%,}" "$convert" --quiet --overwrite -f png -o "$work/out" "$work/16base.pcd")")
  done
  tiff_ms=$(printf '%s\n' "${tiff_runs[@]}" | sort -n | sed -n 3p)
  png_ms=$(printf '%s\n' "${png_runs[@]}" | sort -n | sed -n 3p)
  echo "16Base, four cores: TIFF ${tiff_ms} ms, PNG ${png_ms} ms"
  verdict "16Base TIFF against PNG, 4 cores" "$(awk -v a="$tiff_ms" -v b="$png_ms" 'BEGIN { printf "%.2f", a / b }')" 1.1 x
  verdict "16Base -> roll-off 16 TIFF, 4 cores" "$(median_ms 20 taskset -c "${four_cpus%,}" "$convert" --quiet --overwrite \
    -f tiff --colour rolloff --depth 16 -o "$work/out" "$work/16base.pcd")" 120 ms
else
  echo "16Base -> PNG and TIFF, four cores: skipped, fewer than 4 processors"
fi
mkdir -p "$work/sixteen"
cp "$work"/many/IMG00{01..16}.PCD "$work/sixteen/"
sixteen=$(median_ms 5 taskset -c "$one_cpu" "$convert" --quiet --overwrite -j 1 -f bmp -o "$work/out" "$work"/sixteen/*.PCD)
verdict "16 x 16Base -> BMP, -j 1, per pack" "$(awk -v t="$sixteen" 'BEGIN { printf "%.1f", t / 16 }')" 40 ms
# Turned against upright on one core: the pack stored turned (code 1) against the same
# seed stored upright, for linear and roll-off 16-bit TIFF and PNG.
"$make_pack" --level 5 --orientation 1 --seed 1 "$work/16base-turned.pcd"
for mode in "--colour linear --depth 16 -f tiff" "--colour rolloff --depth 16 -f tiff" "-f png"; do
  # shellcheck disable=SC2086 # the mode is several options
  up=$(median_ms 15 taskset -c "$one_cpu" "$convert" --quiet --overwrite $mode -o "$work/out" "$work/16base.pcd")
  # shellcheck disable=SC2086
  turned=$(median_ms 15 taskset -c "$one_cpu" "$convert" --quiet --overwrite $mode -o "$work/out" "$work/16base-turned.pcd")
  verdict "turned/upright, one core, $mode" "$(awk -v a="$turned" -v b="$up" 'BEGIN { printf "%.3f", a / b }')" 1.15 x
done
# The budget is what our earlier writer on libpng (zlib level 1, run-length matches, the
# Sub filter) made of this pack: the PNG may not grow past it.
"$convert" --quiet --overwrite -f png -o "$work/out" "$work/16base.pcd"
verdict "16Base PNG file size" "$(stat -c %s "$work/out/16base.png")" 10371364 bytes

# The budgets are what the writer before the strips were ours made of this pack: 8 and
# 16 bits the same bytes; float the smaller of its two forms, deflate without the
# floating-point predictor (with it, the file was 56,077,734 bytes).
for case in "8-bit:9614892:" "roll-off 16:24470508:--colour rolloff --depth 16" \
  "float:33453074:--colour linear --depth float"; do
  IFS=: read -r name budget options <<<"$case"
  # shellcheck disable=SC2086 # the options are words
  "$convert" --quiet --overwrite -f tiff $options -o "$work/out" "$work/16base.pcd"
  verdict "16Base $name TIFF file size" "$(stat -c %s "$work/out/16base.tif")" "$budget" bytes
done

# peak_mb FORMAT: the median of five runs' peak memory in MB, one 16Base pack.
peak_mb() {
  local peaks=() _
  for _ in 1 2 3 4 5; do
    peaks+=("$(/usr/bin/time -f %M "$convert" --quiet --overwrite -f "$1" -o "$work/out" "$work/16base.pcd" 2>&1 >/dev/null)")
  done
  printf '%s\n' "${peaks[@]}" | sort -n | sed -n 3p | awk '{ printf "%.1f", $1 / 1024 }'
}
png_peak=$(peak_mb png)
verdict "peak memory, one 16Base -> PNG" "$png_peak" 80 MB
verdict "peak memory, 16Base -> TIFF" "$(peak_mb tiff)" "$png_peak" MB

if [ "$(nproc)" -ge 4 ]; then
  one=$(median_ms 3 "$convert" --quiet --overwrite -j 1 -o "$work/out" "$work"/many/*.PCD)
  four=$(median_ms 3 "$convert" --quiet --overwrite -j 4 -o "$work/out" "$work"/many/*.PCD)
  echo "64 x 16Base -> PNG: -j 1 ${one} ms, -j 4 ${four} ms"
  speedup=$(awk -v a="$one" -v b="$four" 'BEGIN { printf "%.2f", a / b }')
  # The budget is a floor here, so compare its inverse.
  ok=PASS
  awk -v s="$speedup" 'BEGIN { exit !(s >= 3) }' || { ok=FAIL; failed=1; }
  printf '%-34s %10s x   (budget at least 3 x) %s\n' "64 packs, -j 4 against -j 1" "$speedup" "$ok"
else
  echo "64 packs, -j 4 against -j 1: skipped, fewer than 4 processors"
fi

# A tree of 10,000 files in 500 folders (25 discs of 20 folders of 20 packs, empty: a dry
# run reads no pack), listed with everything it would write.
for d in $(seq -w 1 25); do
  for f in $(seq -w 1 20); do
    mkdir -p "$work/tree/disc$d/F$f"
    (cd "$work/tree/disc$d/F$f" && touch IMG00{01..20}.PCD)
  done
done
verdict "dry run, 10,000 files in 500 folders" \
  "$(median_ms 10 "$convert" --dry-run -r -o "$work/archive" "$work/tree")" 300 ms

# 100 4Base packs, from a folder and from an ISO image of that folder.
mkdir -p "$work/disc/PHOTO_CD/IMAGES"
copies 4 100 "$work/disc/PHOTO_CD/IMAGES" IMG0 10
xorriso -as mkisofs -quiet -o "$work/disc.iso" "$work/disc" 2>/dev/null
for jobs in 1 "$(nproc)"; do
  runs=3
  [ "$jobs" = 1 ] || runs=5
  folder=$(median_ms "$runs" "$convert" --quiet --overwrite -j "$jobs" -r -o "$work/from-folder" "$work/disc")
  image=$(median_ms "$runs" "$convert" --quiet --overwrite -j "$jobs" -o "$work/from-image" "$work/disc.iso")
  echo "100 x 4Base -> PNG at -j $jobs: folder ${folder} ms, ISO image ${image} ms"
  verdict "ISO against folder, -j $jobs" "$(awk -v a="$image" -v b="$folder" 'BEGIN { printf "%.1f", 100 * (a / b - 1) }')" 10 "%"
done

# 32 16Base packs to PNG with a manifest against without it: the SHA-256 of every byte
# written and a record a pack. Then --verify over those files, in MB/s, against
# sha256sum on the same files (both from the page cache).
mkdir -p "$work/batch"
cp "$work"/many/IMG00{01..32}.PCD "$work/batch/"
plain=$(median_ms 7 "$convert" --quiet --overwrite -o "$work/out-batch" "$work"/batch/*.PCD)
recorded=$(median_ms 7 "$convert" --quiet --overwrite --manifest "$work/batch.jsonl" -o "$work/out-batch" "$work"/batch/*.PCD)
echo "32 x 16Base -> PNG: ${plain} ms, with --manifest ${recorded} ms"
verdict "--manifest against without" "$(awk -v a="$recorded" -v b="$plain" 'BEGIN { printf "%.1f", 100 * (a / b - 1) }')" 3 "%"
rm -f "$work/batch.jsonl"
"$convert" --quiet --overwrite --manifest "$work/batch.jsonl" -o "$work/out-batch" "$work"/batch/*.PCD
bytes=$(cat "$work"/out-batch/*.png | wc -c)
verify=$(median_ms 10 "$convert" --verify "$work/batch.jsonl" -o "$work/out-batch")
sums=$(median_ms 10 sha256sum "$work"/out-batch/*.png)
rate() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.0f", b / 1e6 / (t / 1000) }'; }
echo "--verify over $((bytes / 1000000)) MB: $(rate "$verify") MB/s; sha256sum on the same files: $(rate "$sums") MB/s"
exit "$failed"
