#!/usr/bin/env bash
# Runs the tour in a network namespace of its own, holding only loopback (so
# nothing the stand-ins or the program send leaves the machine), on an X
# server of its own. Needs root for the namespace; exits 77 (skipped) without.
#   tour-in-namespace.sh <tour program> <ksr-standin> <recorder-standin> <run-on-own-xvfb.sh>
set -uo pipefail
[[ $# -eq 4 ]] || { echo "usage: $0 tour ksr-standin recorder-standin xvfb-runner" >&2; exit 2; }
program=$1 ksr=$2 recorder=$3 xvfb=$4

if [[ "${MORVIK_IN_NAMESPACE:-}" != 1 ]]; then
  if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
    echo "skipped: the tour needs a network namespace of its own (root, unshare --net)"
    exit 77
  fi
  exec unshare --net env MORVIK_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

output=$(mktemp)
trap 'rm -f "$output"' EXIT
MORVIK_TOUR_KSR="$ksr" MORVIK_TOUR_RECORDER="$recorder" "$xvfb" "$program" --gtest_filter='Tour.*' 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
# A tour the host cannot complete yet is skipped, not passed.
if [[ $status -eq 0 ]] && grep -q '^\[  SKIPPED \]' "$output"; then exit 77; fi
exit "$status"
