#!/usr/bin/env bash
# The built program in a network namespace of its own (only loopback, so
# nothing it sends leaves the machine), on an X server of its own, beside the
# network-manager stand-in: usage and exit codes, SIGTERM, two instances, no
# system fonts, no settings file, OpenGL. Needs root for the namespace; exits
# 77 (skipped) without it.
#   program-tests.sh <morvikon-remote> <ksr-standin> <run-on-own-xvfb.sh>
set -uo pipefail
program=$1 ksr=$2 xvfb=$3

if [[ "${MORVIK_IN_NAMESPACE:-}" != 1 ]]; then
  if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
    echo "skipped: a network namespace needs root"
    exit 77
  fi
  exec unshare --net env MORVIK_IN_NAMESPACE=1 bash -c \
    'ip link set lo up && exec "$0" "$@"' "$xvfb" "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Waits (at most 20 s) until file $1 holds the text $2.
wait_for_line() {
  for _ in $(seq 200); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Starts the program with a home of its own; sets $started to its pid.
start() {
  local name=$1; shift
  mkdir -p "$work/$name"
  HOME="$work/$name" XDG_STATE_HOME="$work/$name/state" XDG_CONFIG_HOME="$work/$name/config" \
    "$program" --loopback-only "$@" >"$work/$name.log" 2>&1 &
  started=$!
  pids+=("$started")
}

# Ends the program $1 (log $2) with SIGTERM once its window is up; checks exit 0.
terminate() {
  local pid=$1 name=$2
  wait_for_line "$work/$name.log" "Main window open" || fail "$name never reached its first tick"
  kill -TERM "$pid"
  local status=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { fail "$name: exit $status after SIGTERM"; tail -5 "$work/$name.log"; }
}

"$ksr" --quiet --time-limit 120 >"$work/ksr.log" 2>&1 &
pids+=($!)

# Usage and a missing display.
"$program" --bogus >/dev/null 2>"$work/usage.err"; status=$?
[[ $status -eq 2 ]] || fail "an unknown option exits $status, not 2"
grep -q "^usage: morvikon-remote" "$work/usage.err" || fail "no usage text"
env -u DISPLAY "$program" >/dev/null 2>"$work/nodisplay.err"; status=$?
[[ $status -eq 1 ]] || fail "without a display the exit is $status, not 1"
# (Debug builds of the framework print their version banner first.)
[[ $(grep -vc "^JUCE v" "$work/nodisplay.err") -eq 1 ]] || fail "without a display: not one line"

# SIGTERM, in software and with OpenGL.
start soft --software-renderer; terminate "$started" soft
start gl; terminate "$started" gl
grep -q "GLX" "$work/gl.log" && echo "note: this display has no GLX, OpenGL was not attached"

# Two instances at once.
start first --software-renderer; first=$started
start second --software-renderer; second=$started
terminate "$first" first
terminate "$second" second

# No system fonts: the embedded face takes over.
mkdir -p "$work/nofonts"
JUCE_FONT_PATH="$work/nofonts" FONTCONFIG_FILE=/dev/null start fonts --software-renderer
terminate "$started" fonts
grep -q "No system fonts found" "$work/fonts.log" || fail "no line about the missing system fonts"

# Nothing wrote a settings file.
if find "$work" -name "*.settings" | grep -q .; then fail "a settings file was written"; fi

[[ $failures -eq 0 ]] && echo "all program checks passed"
exit $(( failures > 0 ))
