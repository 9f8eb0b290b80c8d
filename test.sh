#!/usr/bin/env bash
# Installs what is missing, builds Mivo with its tests and runs them all; checks that
# everything also builds with clang; then runs the decoding, conversion and converter
# tests, the image format plugin's and the thumbnailer's once more under AddressSanitizer
# and UndefinedBehaviorSanitizer.
# Whatever a build folder was configured with before, the options the tests need are set
# again on each run. The build output goes to test.sh.log in each build folder and is
# shown when a step fails; the last line sums up the whole run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
passed=0 failed=0 skipped=0
ran=()

say() { echo "test.sh: $*"; }
summary() {
  local list="" item
  for item in "${ran[@]}"; do list+="${list:+, }$item"; done
  say "ran: ${list:-nothing}"
  say "$passed passed, $failed failed, $skipped skipped"
}

# Configures BUILD with the options given and builds it; a failure ends the run, counted
# as one failure. Keeps the generator of a folder configured before.
build() {
  local name=$1 dir=$2
  shift 2
  local generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  mkdir -p "$dir"
  local log=$dir/test.sh.log
  say "$name: building (log: $log)"
  if ! { cmake -S . -B "$dir" "${generator[@]}" "$@" && cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
    tail -n 80 "$log" >&2
    say "$name: the build failed; the whole log is $log" >&2
    failed=$((failed + 1))
    ran+=("$name (build failed)")
    summary
    exit 1
  fi
}

# Runs the tests of BUILD (ctest arguments may follow) and adds up its counts; on a
# failure shows what failed, and the run goes on.
run_tests() {
  local name=$1 dir=$2
  shift 2
  local log=$dir/ctest.log
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1 || status=$?
  local total failures skips
  total=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
  failures=$(sed -n 's/.*, \([0-9][0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  skips=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)' || true)
  if [ -z "$total" ] || [ "$total" -eq 0 ]; then
    cat "$log" >&2
    say "$name: no test ran (log: $log)" >&2
    failed=$((failed + 1))
    ran+=("$name (no tests)")
    return
  fi
  if [ "$status" -ne 0 ] && [ "${failures:-0}" -eq 0 ]; then
    failures=1 # ctest failed without naming a test
  fi
  if [ "$failures" -ne 0 ]; then
    # The failed tests' own output and the summary, without the lines of those that passed.
    grep -vE '^ +Start +[0-9]+: |  +Passed +[0-9.]+ sec$' "$log" >&2 || true
    say "$name: $failures of $total tests failed; the whole log is $log" >&2
  fi
  passed=$((passed + total - failures - skips))
  failed=$((failed + failures))
  skipped=$((skipped + skips))
  ran+=("$name ($total tests)")
  say "$name: $total tests, $failures failed, $skips skipped"
}

# The tests on, whatever an earlier configure (an install build, say) chose.
for_tests=(-DBUILD_TESTING=ON -UMIVO_PARTS -DMIVO_WITH_UI=ON -DMIVO_SANITIZE=OFF -DMIVO_FUZZ=OFF)

build gcc build -DCMAKE_BUILD_TYPE=Release -DMIVO_WERROR=ON "${for_tests[@]}"
run_tests gcc build

# The code must also build with clang, warnings as errors (compile check only).
build clang build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DMIVO_WERROR=ON -DMIVO_WITH_BENCH=OFF "${for_tests[@]}"
ran+=("clang (compile check)")

build sanitizers build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMIVO_SANITIZE=ON \
  -DMIVO_WITH_UI=OFF -DMIVO_WITH_BENCH=OFF -DMIVO_WERROR=ON -DMIVO_PARTS="convert;cli;thumbnailer;imageformats;desktop"
run_tests sanitizers build-asan -L "decode|convert|imageio|disc|cli|imageformats|thumbnailer"

summary
[ "$failed" -eq 0 ]
