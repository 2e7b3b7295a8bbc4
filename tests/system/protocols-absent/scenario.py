# Protocols this build does not carry. The sample device configures only the
# IEC 61850-8-1 server. A configured protocol whose "Allocated" is not "1" is
# skipped and the start succeeds; one that is launched fails: start state 21
# (PROTERROR), the second-level verdict "Parameterization failed!" with error
# 3526, a reboot request that daru-host notes without restarting the module,
# and both processes still end cleanly.
import os
import signal
import time

HOST_CFG = ("examples", "host.cfg")


def dyn_protocols(path):
    """ProtName values of the DynProt objects of a ComObj file."""
    names, kind = [], None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("Type="):
                kind = line[5:]
            elif line.startswith("Key=") and kind == "DynProt":
                names.append(line[4:])
                kind = None
    return names


def start_pair(t, run, protocols):
    t.run_dir = os.path.join(t.work, run)
    os.makedirs(t.run_dir, exist_ok=True)
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    argv = [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir, "--address", t.mainboard_address,
            "--module-address", t.module_address]
    for p in protocols:
        argv += ["--protocol", p]
    board = t.start("mainboard-sim " + run, argv)
    board.expect("running;", timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), *HOST_CFG)])
    return board, host


def stop_pair(t, board, host):
    t.stop_cleanly(host, signal.SIGINT, timeout=10)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")


def run(t):
    # The sample device alone: only what this build carries.
    board, host = start_pair(t, "sample", [])
    t.check(dyn_protocols(t.path("/main/ram/cfg/ComObj_F.cfg")) == ["IEC61850_8_1"],
            "the sample device configures other protocols than the 8-1 server")
    host.expect(["[Base] Protocol IEC61850_8_1.dfl successfully launched.",
                 "[Base] 2nd level com startup successful."], timeout=60)
    stop_pair(t, board, host)

    # DNP3 configured but not allocated: skipped, the start goes on.
    board, host = start_pair(t, "skipped", ["DNP=0"])
    host.expect(["[Base] Protocol DNP.dfl found in configuration file",
                 "Protocol: DNP.dfl purposly skipped by parameterization!",
                 "[Base] 2nd level com startup successful."], timeout=60)
    t.check(not any("DNP_StartApp" in l for l in host.output()), "a skipped protocol was launched")
    stop_pair(t, board, host)

    # DNP3 allocated: its launch fails and so does the second level.
    board, host = start_pair(t, "launched", ["DNP"])
    host.expect(["DNP_StartApp: the DNP3 outstation is not part of this build",
                 "[Base] Launching Protocol DNP.dfl failed!",
                 "[Base] Parameterization failed!",
                 "[Base] PROTERROR            set",
                 "host: the module asks for a reboot (error 3526)"], timeout=60)
    t.wait_reported(3526, timeout=10)
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        heads = [l for l in f if "ErrID[3526]" in l]
    t.check(len(heads) == 1 and "Response[1]" in heads[0], "error 3526 is not one reboot request: %s" % heads)
    # No restart loop: the module stays up and never starts its second level again.
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        t.check(host.running(), "daru-host ended after the reboot request")
        time.sleep(0.2)
    starts = sum("Begin of 2nd level startup." in l for l in host.output())
    t.check(starts == 1, "the second level ran %d times" % starts)
    stop_pair(t, board, host)
