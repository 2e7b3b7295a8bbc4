# Associations that end while the client is receiving: the kit's client
# sends many reads of a whole logical node at once and, once the first
# answers are in its socket, ends the association with an ACSE abort and
# then (the second time) with a plain close that leaves answers unread, so
# that its end of the connection is reset. Another association is served
# after each end, a new one afterwards, and the module stops cleanly with no
# sanitizer report (a leaked buffer or record shows at the end).
import os
import signal

# A whole logical node: every functional constraint of it in one answer.
ITEM = "PR1MEAS/MMXU1"
READS = 200


def run(t):
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    port = t.mms_port()

    p = t.start("probe flood", [t.tool("probe"), "-a", t.module_address, "-p", str(port), "flood", ITEM, str(READS)])
    status = p.wait(60)
    lines = p.output()
    t.check(status == 0, "probe flood failed: %s" % (lines[-1] if lines else "no output"))
    for how in ("ACSE abort", "TCP reset"):
        t.check("%d reads in flight, ended by %s" % (READS, how) in lines, "no end by %s: %s" % (how, lines))
        t.check("staying client served after the %s" % how in lines, "after the %s: %s" % (how, lines))
    t.check("new client associated and served" in lines, "no new association after the ends: %s" % lines)

    # Four associations are still to be had: no record was kept by the ends.
    p = t.start("probe fifth", [t.tool("probe"), "-a", t.module_address, "-p", str(port), "fifth"])
    status = p.wait(40)
    lines = p.output()
    t.check(status == 0 and "four associated" in lines, "four associations after the ends: %s" % lines)

    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
