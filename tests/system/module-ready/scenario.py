# The whole start against the simulated main board with the sample device,
# up to the module's readiness: the second level passes, every health object
# is written, RDY is set and the main board sees the module's MODULERDY.
# The main board publishes its settings without protocol applications, so
# the start does not depend on a protocol being built into the module.
# Then, with one published file damaged each time (a flipped DttDB.bin, a
# cut or empty ETDB.bin, an empty ParDB file), the second level fails, asks
# for a reboot (error 3526) and ends there: the module never says it is
# ready and the main board never sees MODULERDY.
import os
import signal


def start_board(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address,
                                      "--without-protocols"])
    board.expect(["RDY, Health, no protocols", "running;"], timeout=30)
    return board


def start_host(t):
    return t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])


def flip(data):
    """Flips the high byte of the header's second count, so that the file
    announces far more than it holds (a flip in the middle may land in a
    value that no reader can tell from a good one)."""
    data = bytearray(data)
    data[7] ^= 0xFF
    return bytes(data)


# file, damage, error id the module reports for it
DAMAGED = [
    ("/main/ram/cfg/DttDB.bin", flip, 1543),
    ("/main/hd/cfg/ETDB.bin", lambda d: d[:len(d) // 2], 1542),
    ("/main/hd/cfg/ETDB.bin", lambda d: b"", 1542),
    ("/main/ram/cfg/CCF_ParDB_F.bin", lambda d: b"", 4203),
]


def run_damaged(t, number, path, damage, error):
    t.log("case: %s damaged" % path)
    t.run_dir = os.path.join(t.work, "damaged-%d" % number)
    os.makedirs(t.run_dir)
    board = start_board(t)
    with open(t.path(path), "rb") as f:
        data = f.read()
    with open(t.path(path), "wb") as f:
        f.write(damage(data))
    host = start_host(t)
    host.expect(["[Base] DCF has been parsed. Begin of 2nd level startup.", "[Base] Parameterization failed!",
                 "[Base] 2nd level com startup ends with the reboot request; the module is not ready."], timeout=60)
    t.wait_reported(3526, timeout=10)
    t.wait_reported(error, timeout=10)
    # The start is over: nothing may declare the module ready later.
    t.check(host.try_expect("[Base] Module ready.", 5) is None, "%s: the module says it is ready" % path)
    t.check(not any("MODULERDY" in l for l in board.output()), "%s: the main board was told MODULERDY" % path)
    t.check(not any("finished successfully" in l for l in host.output()), "%s: the start passed as finished" % path)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")


def run(t):
    board = start_board(t)
    host = start_host(t)
    host.expect(t.expected(), timeout=60)
    board.expect("MODULERDY", timeout=30)

    with open(t.path("/tffs0/ramdisk/console.txt"), errors="replace") as f:
        console = f.read()
    order = ["[Base] DCF has been parsed. Begin of 2nd level startup.",
             "CModBaseSCSM::Init Creation of Session ID succeeded!",
             "Preset Module Ready to false (EDttQualityValidityGood).",
             "[Base] 2nd level com startup successful.",
             "[Base] Set of module Health successful.",
             "[Base] Module ready."]
    at = 0
    for line in order:
        found = console.find(line, at)
        t.check(found >= 0, "console.txt lacks %r after the lines before it" % line)
        at = max(found, at)
    t.check("Parameterization failed" not in console, "the start asked for a reboot")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")

    for number, (path, damage, error) in enumerate(DAMAGED):
        run_damaged(t, number, path, damage, error)
