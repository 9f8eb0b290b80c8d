#!/usr/bin/env bash
# Fuzzes the disc image reader for SECONDS (default 120) with libFuzzer. Inputs that
# crash land in build-fuzz-disc/; once mended, copy them to tests/fuzz/disc-corpus/, which
# the tests replay.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh libclang-rt-14-dev
seconds=${1:-120}
cmake -S . -B build-fuzz-disc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DMIVO_FUZZ=ON -DMIVO_SANITIZE=ON -DMIVO_WITH_UI=OFF -DMIVO_WITH_BENCH=OFF \
  -DMIVO_PARTS=convert >/dev/null
cmake --build build-fuzz-disc --target fuzz_disc_image
mkdir -p build-fuzz-disc/corpus
cp tests/fuzz/disc-corpus/* build-fuzz-disc/corpus/ 2>/dev/null || true
cd build-fuzz-disc
# libcdio allocates a folder's whole size before reading it; the reader bounds that size
# by the image, so allow allocations up to it.
./bin/fuzz_disc_image -max_total_time="$seconds" -max_len=200000 -timeout=20 -malloc_limit_mb=4096 \
  -rss_limit_mb=4096 corpus
