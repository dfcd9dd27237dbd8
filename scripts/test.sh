#!/usr/bin/env bash
# Installs what is missing, checks the layering of the includes, builds
# everything and runs every test: the full tree (optimised), then the host
# stack again under AddressSanitizer+UBSan and under ThreadSanitizer, the
# model with JUCE's core and events under ThreadSanitizer (Debug, asserts
# active), then the fuzz target for a bounded time. Warnings are
# errors in every tree. Any failure or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)} # JOBS bounds the build and test parallelism

"$root/scripts/setup.sh"

echo "=== layers"
"$root/scripts/check-layers.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_tree() { # build-dir, build type, cmake options...
  local dir="$root/$1" type="$2"; shift 2
  echo "=== $(basename "$dir") ($type)"
  mkdir -p "$dir"
  cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DMORVIK_WERROR=ON "$@" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; return 1; }
  ninja -C "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$dir/ctest.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || return 1
  local ran
  ran=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log" | tail -n 1)
  passed=$((passed + ${ran:-0}))
}
passed=0

mkdir -p "$root/build"
# The main tree is the optimised one the run command builds; the sanitizer
# trees are Debug, so the contract asserts are active there.
run_tree build RelWithDebInfo
run_tree build/asan Debug -DMORVIK_WITH_JUCE=OFF -DMORVIK_SANITIZE=address,undefined
run_tree build/tsan Debug -DMORVIK_WITH_JUCE=OFF -DMORVIK_SANITIZE=thread
# The model's reports and meters arrive on the host's thread while the
# message thread reads: its tests (and JUCE's core and events) under TSan.
run_tree build/tsan-model Debug -DMORVIK_MODEL_TREE=ON -DMORVIK_SANITIZE=thread

# The fuzz target under ASan/UBSan: every kept regression input first, then a
# bounded run from the seeds (FUZZ_SECONDS, default 60).
echo "=== fuzz"
fuzz="$root/build/fuzz"
mkdir -p "$fuzz"
CC=clang CXX=clang++ cmake -G Ninja -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=Debug -DMORVIK_WITH_JUCE=OFF \
  -DMORVIK_WERROR=ON -DMORVIK_BUILD_TESTS=OFF -DMORVIK_BUILD_FUZZERS=ON -DMORVIK_SANITIZE=address,undefined > "$fuzz/configure.log" 2>&1 \
  || { cat "$fuzz/configure.log"; exit 1; }
ninja -C "$fuzz" -j "$jobs" received_bytes_fuzzer
fuzzer="$fuzz/tests/fuzz/received_bytes_fuzzer"
shopt -s nullglob
regressions=("$root"/tests/fuzz/regressions/*)
[[ ${#regressions[@]} -eq 0 ]] || "$fuzzer" "${regressions[@]}"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "$root"/tests/fuzz/seeds/* "$corpus"/
"$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$root/build/fuzz-crash-" "$corpus" 2>&1 | tail -n 12
[[ ${PIPESTATUS[0]} -eq 0 ]] || { echo "The fuzzer found a crash: keep the input in tests/fuzz/regressions/"; exit 1; }
echo "All test trees passed; the fuzzer ran clean."
echo "tests: $passed passed, 0 failed"
