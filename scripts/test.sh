#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the full
# tree, then the host stack again under AddressSanitizer+UBSan and under
# ThreadSanitizer. Any failure or sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/scripts/setup.sh"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

run_tree() { # build-dir, cmake options...
  local dir="$root/$1"; shift
  echo "=== $(basename "$dir")"
  cmake -G Ninja -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Debug "$@" > "$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  ninja -C "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

mkdir -p "$root/build"
run_tree build
run_tree build/asan -DMORVIK_WITH_JUCE=OFF -DMORVIK_SANITIZE=address,undefined
run_tree build/tsan -DMORVIK_WITH_JUCE=OFF -DMORVIK_SANITIZE=thread
echo "All test trees passed."
