#!/usr/bin/env bash
# Builds the module, the simulation host and the simulated main board, starts
# the main board with the sample device and then the module inside daru-host,
# both consoles shown with a prefix. Ctrl-C ends both.
#
#   ./scripts/run.sh [mainboard-sim options...]
#
# DARU_MODULE_LOCATION (N, F, J, P or E; default F) is the module's location:
# daru-host hands it to the module (MODULE_LOCATION) and the main board
# publishes that port's files (--port), so the two always agree.
#
# DARU_GOOSE_INTERFACE=IF publishes and subscribes GOOSE on the Linux
# interface IF (daru-host's --goose-interface): the interface must exist and be
# up, and daru-host needs the right to open a raw socket (root, or
# `setcap cap_net_raw+ep build/run/host/daru-host` after each build). Without
# it GOOSE is off and the module says so on its console.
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
location=${DARU_MODULE_LOCATION:-F}
case "$location" in
  N|F|J|P|E) ;;
  *) echo "DARU_MODULE_LOCATION must be N, F, J, P or E, not \"$location\"" >&2; exit 2 ;;
esac
goose_interface=${DARU_GOOSE_INTERFACE:-}
goose_args=()
if [ -n "$goose_interface" ]; then
  if ! ip link show dev "$goose_interface" >/dev/null 2>&1; then
    echo "DARU_GOOSE_INTERFACE: there is no interface \"$goose_interface\" (see: ip link)" >&2; exit 2
  fi
  if [ "$(id -u)" -ne 0 ] && ! getcap "$build/host/daru-host" 2>/dev/null | grep -q cap_net_raw; then
    echo "DARU_GOOSE_INTERFACE: daru-host may not open a raw socket on \"$goose_interface\":" >&2
    echo "  run as root, or: sudo setcap cap_net_raw+ep $build/host/daru-host" >&2
    exit 2
  fi
  goose_args=(--goose-interface "$goose_interface")
fi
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
  --port "$location" --records examples/records "$@" <&7 > >(sed -u 's/^/[mainboard] /') 2>&1 &
mb_pid=$!

# The module starts once the main board has published its files.
for _ in $(seq 1 100); do
  [ -f "$rundir/main/hd/cfg/IEC8ParDB_$location.bin" ] && break
  kill -0 "$mb_pid" 2>/dev/null || { echo "mainboard-sim ended; see its lines above" >&2; exit 1; }
  sleep 0.1
done

# A background job would read /dev/null: the terminal is handed over by name.
# The module's console is also kept in <run>/daru-host.out, where the banner
# below finds the MMS port.
exec 8<&0
console="$rundir/daru-host.out"
: > "$console"
"$build/host/daru-host" --module "$build/libdaru.so" --run-dir "$rundir" \
  --module-address "$module_address" --mainboard-address "$mainboard_address" \
  --option "MODULE_LOCATION=$location" --board-file examples/host.cfg "${goose_args[@]}" <&8 > >(tee "$console" | sed -u 's/^/[module]    /') 2>&1 &
host_pid=$!

# The MMS server accepts clients once the module is ready; the host moves
# port 102 to 10102 when it may not bind it and says so on its console.
ready=no
for _ in $(seq 1 300); do
  grep -q '\[Base\] Module ready\.' "$console" && { ready=yes; break; }
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
port=$(sed -n 's/^host: port 102 of .* is moved to \([0-9]*\)$/\1/p' "$console" | head -n 1)
port=${port:-102}
https=$(sed -n 's/^host: port 443 of .* is moved to \([0-9]*\)$/\1/p' "$console" | head -n 1)
https=${https:-443}

if [ -n "$goose_interface" ]; then
  goose="GOOSE on $goose_interface (frames: tshark -i $goose_interface -Y goose)"
else
  goose="GOOSE is off: DARU_GOOSE_INTERFACE=IF ./scripts/run.sh publishes it on the interface IF"
fi
if [ "$ready" = yes ]; then state="the module is ready, its MMS server listens on $module_address:$port"
else state="the module has not said \"[Base] Module ready.\" (yet); see its lines above"; fi
cat <<INFO
----------------------------------------------------------------------------
$state
main board commands: echo 'help' > $commands
$goose
MMS client:
  $build/tools/mmsclient/mmsclient -a $module_address -p $port identify
  $build/tools/mmsclient/mmsclient -a $module_address -p $port browse PR1MEAS
  $build/tools/mmsclient/mmsclient -a $module_address -p $port read PR1MEAS/MMXU1\$MX\$TotW
HTTPS tunnel to the main board's web server:
  curl -k https://$module_address:$https/
Ctrl-C stops both.
----------------------------------------------------------------------------
INFO
wait "$host_pid" || true
