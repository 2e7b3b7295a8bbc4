#!/usr/bin/env bash
# Builds the module, the simulation host and the simulated main board, starts
# the main board with the sample device and then the module inside daru-host,
# both consoles shown with a prefix. Ctrl-C ends both.
#
#   ./scripts/run.sh [mainboard-sim options...]
#
# The main board takes its commands from the FIFO <run>/mainboard.cmd
# (echo 'walk PR1MEAS/MMXU1.TotW 1000 50 500' > run/mainboard.cmd); the
# terminal's input goes to the module's console.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDARU_BUILD_TESTS=OFF -DDARU_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

rundir=${DARU_RUN_DIR:-./run}
module_address=${DARU_MODULE_ADDRESS:-127.0.0.1}
mainboard_address=${DARU_MAINBOARD_ADDRESS:-127.0.0.2}
mkdir -p "$rundir"
commands="$rundir/mainboard.cmd"
rm -f "$commands"
mkfifo "$commands"

mb_pid=""
host_pid=""
cleanup() {
  trap - INT TERM EXIT
  for pid in $host_pid $mb_pid; do kill -INT "$pid" 2>/dev/null || true; done
  for pid in $host_pid $mb_pid; do wait "$pid" 2>/dev/null || true; done
  rm -f "$commands"
}
trap cleanup INT TERM EXIT

# The FIFO stays open for writing (fd 7), so the main board never sees the
# end of its input between two commands.
exec 7<>"$commands"
"$build/mainboard/sim/mainboard-sim" --scl examples/relay.scd --run-dir "$rundir" \
  --address "$mainboard_address" --module-address "$module_address" \
  --records examples/records "$@" <&7 > >(sed -u 's/^/[mainboard] /') 2>&1 &
mb_pid=$!

# The module starts once the main board has published its files.
for _ in $(seq 1 100); do
  [ -f "$rundir/main/hd/cfg/IEC8ParDB_F.bin" ] && break
  kill -0 "$mb_pid" 2>/dev/null || { echo "mainboard-sim ended; see its lines above" >&2; exit 1; }
  sleep 0.1
done

# A background job would read /dev/null: the terminal is handed over by name.
exec 8<&0
"$build/host/daru-host" --module "$build/libdaru.so" --run-dir "$rundir" \
  --module-address "$module_address" --mainboard-address "$mainboard_address" \
  --board-file examples/host.cfg <&8 > >(sed -u 's/^/[module]    /') 2>&1 &
host_pid=$!

cat <<INFO
----------------------------------------------------------------------------
main board commands: echo 'help' > $commands
MMS client (port 102, or 10102 when the host moved it; the module says so):
  $build/tools/mmsclient/mmsclient -a $module_address -p 10102 browse
  $build/tools/mmsclient/mmsclient -a $module_address -p 10102 read PR1MEAS/MMXU1\$MX\$TotW
Ctrl-C stops both.
----------------------------------------------------------------------------
INFO
wait "$host_pid" || true
