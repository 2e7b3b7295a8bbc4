# The whole start against the simulated main board with the sample device,
# up to the module's readiness: the second level passes, every health object
# is written, RDY is set and the main board sees the module's MODULERDY.
# The main board publishes its settings without protocol applications, so
# the start does not depend on a protocol being built into the module.
import os
import signal


def run(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address,
                                      "--without-protocols"])
    board.expect(["RDY, Health, no protocols", "running;"], timeout=30)

    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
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
