#!/usr/bin/env bash
# Builds the module, the simulation host and the simulated main board, starts the
# main board with the sample device and then the module inside daru-host.
# Ctrl-C ends both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDARU_BUILD_TESTS=OFF -DDARU_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

rundir=${DARU_RUN_DIR:-./run}
mkdir -p "$rundir"

mb_pid=""
if [ -x "$build/mainboard/mainboard-sim" ]; then
  "$build/mainboard/mainboard-sim" --run-dir "$rundir" --scl examples/sample-device.scd "$@" &
  mb_pid=$!
fi
cleanup() { if [ -n "$mb_pid" ]; then kill "$mb_pid" 2>/dev/null || true; wait "$mb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT

"$build/host/daru-host" --module "$build/libdaru.so" --run-dir "$rundir"
