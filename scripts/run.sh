#!/usr/bin/env bash
# Installs what is missing, builds everything optimised and starts the program
# beside the network-manager and recorder stand-ins on loopback:
#   scripts/run.sh [--no-standins] [program options...]
# With --no-standins the program runs alone (for a real manager on the LAN);
# otherwise it searches on loopback only. When the program ends both stand-ins
# stop and its status is returned; Ctrl+C ends all three.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"

standins=1
if [[ "${1:-}" == "--no-standins" ]]; then
  standins=0
  shift
fi

"$root/scripts/setup.sh"
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$build"

program="$build/app/shell/morvikon-remote"
if [[ $standins -eq 0 ]]; then
  exec "$program" "$@"
fi

pids=()
stop_standins() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  pids=()
}
trap 'stop_standins; exit 130' INT TERM

"$build/tools/ksr/ksr-standin" --quiet &
pids+=($!)
recorder="$build/tools/recorder/recorder-standin"
if [[ -x "$recorder" ]]; then
  "$recorder" &
  pids+=($!)
else
  echo "recorder-standin is not built in this tree: starting without a recorder (Demo Mode works)."
fi

status=0
"$program" --loopback-only "$@" || status=$?
stop_standins
exit "$status"
