#!/usr/bin/env bash
# Fuzzes the loader and every level's decode for SECONDS (default 120) with libFuzzer.
# Inputs that crash land in build-fuzz/; once mended, copy them to tests/fuzz/corpus/,
# which the tests replay.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh libclang-rt-14-dev
seconds=${1:-120}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DMIVO_FUZZ=ON -DMIVO_SANITIZE=ON -DMIVO_WITH_UI=OFF -DMIVO_WITH_BENCH=OFF \
  -DMIVO_PARTS= >/dev/null
cmake --build build-fuzz --target fuzz_pack
mkdir -p build-fuzz/corpus
cp tests/fuzz/corpus/* build-fuzz/corpus/ 2>/dev/null || true
cd build-fuzz
./bin/fuzz_pack -max_total_time="$seconds" -max_len=65536 -timeout=20 corpus
