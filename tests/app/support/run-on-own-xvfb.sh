#!/usr/bin/env bash
# Runs one command against an X server of its own: Xvfb picks a free display
# number (-displayfd), 24-bit colour at 96 dpi (1920x1080 unless
# MORVIK_XVFB_SCREEN gives another screen), no TCP. The command never sees
# the caller's DISPLAY, so GUI tests pass without one and never draw on a desktop.
set -uo pipefail
[[ $# -ge 1 ]] || { echo "usage: $0 command [arguments...]" >&2; exit 2; }

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${MORVIK_XVFB_SCREEN:-1920x1080x24}" -dpi 96 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
if ! read -r -t 20 display <"$work/display" || [[ -z "$display" ]]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
exit $?
