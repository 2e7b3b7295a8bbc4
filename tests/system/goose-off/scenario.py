# GOOSE without an Ethernet interface: daru-host runs the module against the
# simulated main board with the sample device but without --goose-interface.
# The directory's publisher and subscription are created and the GOOSE start
# runs after the first GI; it only reports that the port cannot be opened,
# and the MMS server goes on.
import os
import signal


def run(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect(["goose: publishes PR1PROT/LLN0$GO$gcbTrip with 2 members", "running;"], timeout=30)

    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect_anywhere("GOOSE: 1 publishers and 1 subscriptions in the object directory (0 records failed)",
                         timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    t.wait_reported(5167, timeout=10)
    host.expect_anywhere("no Ethernet interface", timeout=5)
    # The main task goes on past the GOOSE start: it writes the channel-live
    # object with the link state (no interface: no link).
    host.expect_anywhere("channelLive to 'false'", timeout=10)
    t.check(host.running(), "the module ended")
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        reports = f.read()
    t.check("clnp_snet_init () failed err = 1" in reports, "the missing port was not reported")
    t.check("Starting GOOSE failed" not in reports, "the GOOSE start counted a missing port as its failure")
    t.check(not any("publication data block" in l for l in host.output()), "data blocks were refused")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
