#!/usr/bin/env bash
# Times mivo-thumbnailer as a desktop runs it, whole process, medians: 256-pixel and
# 128-pixel thumbnails of a full 16Base pack, and a 512-pixel one, which reads Base.
# Exits 1 when the 256-pixel budget (15 ms) is missed.
# Usage: bench/thumbnailer_bench.sh [BUILD_DIR]   (default: build; build it first)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
./scripts/install-deps.sh hyperfine

thumbnailer=$build/bin/mivo-thumbnailer
make_pack=$build/bin/mivo-make-pack
for tool in "$thumbnailer" "$make_pack"; do
  [ -x "$tool" ] || { echo "missing $tool: build with the convert and thumbnailer parts first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_pack" --level 5 --orientation 1 --seed 3 "$work/full.pcd"

# Median wall time in ms, from hyperfine's CSV (command,mean,stddev,median,...).
median_ms() {
  hyperfine -N --style none --warmup 5 --runs 200 --export-csv "$work/t.csv" "$*" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.2f", $4 * 1000 }' "$work/t.csv"
}

echo "mivo-thumbnailer on $(nproc) processors ($(uname -m)); medians of 200 runs, empty environment"
failed=0
for size in 256 128 512; do
  ms=$(median_ms env -i "$thumbnailer" -s "$size" "$work/full.pcd" "$work/thumb.png")
  line=$(printf '%-40s %8s ms' "16Base pack, $size-pixel thumbnail" "$ms")
  if [ "$size" = 256 ]; then
    ok=PASS
    awk -v v="$ms" 'BEGIN { exit !(v <= 15) }' || { ok=FAIL; failed=1; }
    line="$line (budget 15 ms) $ok"
  fi
  echo "$line"
done
exit $failed
