#!/usr/bin/env bash
# Installs what is missing, builds Mivo and runs every test; checks that everything also
# builds with clang; then runs the decoding, batch and converter tests, the image format
# plugin's and the thumbnailer's once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIVO_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The code must also build with clang, warnings as errors (compile check only).
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang -DMIVO_WERROR=ON -DMIVO_WITH_BENCH=OFF
cmake --build build-clang -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_SANITIZE=ON \
  -DMIVO_WITH_UI=OFF -DMIVO_WITH_BENCH=OFF -DMIVO_WERROR=ON -DMIVO_PARTS="convert;cli;thumbnailer;imageformats;desktop"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L "decode|convert|imageio|disc|cli|imageformats|thumbnailer"
