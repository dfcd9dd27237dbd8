#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/setup.sh"
cmake -G Ninja -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
ninja -C "$root/build"

# The application itself is not part of the tree yet: start the network
# manager stand-in, which answers discovery and relays containers on
# loopback, and a recorder stand-in that declares itself through it. The
# arguments go to the recorder stand-in.
echo "Built everything in build/. Starting the network-manager and recorder stand-ins on 127.0.0.1 (Ctrl+C stops both)."
"$root/build/tools/ksr/ksr-standin" --quiet &
manager=$!
trap 'kill "$manager" 2> /dev/null || true' EXIT
"$root/build/tools/recorder/recorder-standin" "$@"
