#!/usr/bin/env bash
# The fuzzing campaign: builds the three targets (loader, residual, pipeline) with
# libFuzzer and the sanitizers, and runs each for SECONDS (default 120) on a core of its
# own, in parallel, from its kept corpus. Then replays what they found in a coverage
# build and prints the line coverage of decode/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs collect in build-fuzz/corpus/<target>; crashes and hangs land in
# build-fuzz/findings/<target>. Once mended, copy each finding into
# tests/fuzz/corpus/<target>/, which ctest replays under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh libclang-rt-14-dev
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(loader residual pipeline)
first_core=${MIVO_FUZZ_FIRST_CORE:-0}

common=(-G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DMIVO_FUZZ=ON -DMIVO_WITH_UI=OFF
        -DMIVO_WITH_BENCH=OFF -DMIVO_PARTS=)
cmake -S . -B build-fuzz "${common[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -g -DNDEBUG" -DMIVO_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j 6 --target "${targets[@]/#/fuzz_}"

pids=()
core=$first_core
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  cp -n "tests/fuzz/corpus/$t"/* "build-fuzz/corpus/$t/" 2>/dev/null || true
  case $t in
    loader) max_len=8192 ;;
    residual) max_len=16384 ;;
    *) max_len=65536 ;;
  esac
  taskset -c "$core" "build-fuzz/bin/fuzz_$t" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t/" \
    "build-fuzz/corpus/$t" >"build-fuzz/fuzz_$t.log" 2>&1 &
  pids+=($!)
  core=$((core + 1))
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for t in "${targets[@]}"; do
  echo "== $t: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "build-fuzz/fuzz_$t.log" | grep -Eo '[0-9]+$') runs," \
       "$(grep -Eo 'exec/s: *[0-9]+' "build-fuzz/fuzz_$t.log" | tail -1)"
  ls "build-fuzz/findings/$t"
done

# Line coverage of decode/ from everything the targets kept.
cmake -S . -B build-fuzz-cov "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >/dev/null
cmake --build build-fuzz-cov -j 6 --target "${targets[@]/#/fuzz_}"
rm -f build-fuzz-cov/*.profraw
objects=()
for t in "${targets[@]}"; do
  LLVM_PROFILE_FILE="build-fuzz-cov/$t.profraw" "build-fuzz-cov/bin/fuzz_$t" -runs=0 "build-fuzz/corpus/$t" >/dev/null 2>&1
  objects+=(-object "build-fuzz-cov/bin/fuzz_$t")
done
llvm-profdata-14 merge -o build-fuzz-cov/all.profdata build-fuzz-cov/*.profraw
llvm-cov-14 report "${objects[@]:1}" -instr-profile=build-fuzz-cov/all.profdata "$PWD/decode/"*.cpp "$PWD/decode/"*.h
exit $status
