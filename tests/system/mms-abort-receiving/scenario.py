# Associations that end while the client is receiving: the kit's client
# sends many reads of a whole logical node at once and, once the first
# answers are in its socket, ends the association with an ACSE abort and
# then (the second time) with a plain close that leaves answers unread, so
# that its end of the connection is reset. Another association is served
# after each end, a new one afterwards. A client that sends many reads and
# reads none of the answers keeps the others waiting for the send time-out
# at most, and its connection ends. The module stops cleanly with no
# sanitizer report (a leaked buffer or record shows at the end).
import signal
import time

# A whole logical node: every functional constraint of it in one answer.
ITEM = "PR1MEAS/MMXU1"
READS = 200
# Far more answers than the sockets' buffers hold, and the bound of a wait
# beside the client that takes none of them: the send time-out (2 s) with
# room to spare, far below forever.
STALL_READS = 20000
STALL_BOUND_MS = 4000


def run(t):
    board, host = t.start_sample_module()

    lines = t.run_probe("flood", ITEM, str(READS), timeout=60)
    unread = [int(l.split(": ")[1].split()[0]) for l in lines if l.startswith("answers waiting unread at the end: ")]
    t.check(len(unread) == 2 and min(unread) > 0, "the ends did not come while answers were arriving: %s" % lines)
    t.log("answers waiting unread when the associations ended: %s bytes" % unread)
    for how in ("ACSE abort", "TCP reset"):
        t.check("%d reads in flight, ended by %s" % (READS, how) in lines, "no end by %s: %s" % (how, lines))
        t.check("staying client served after the %s" % how in lines, "after the %s: %s" % (how, lines))
    t.check("new client associated and served" in lines, "no new association after the ends: %s" % lines)

    # A client that sends many reads and takes none of the answers holds the
    # one write task for the send time-out at most; then its connection
    # ends and the others are served again.
    lines = t.run_probe("stall", ITEM, str(STALL_READS), timeout=60)
    worst = [int(l.rsplit(" ", 2)[1]) for l in lines if l.startswith("staying client served beside the stalled")]
    t.check(len(worst) == 1 and worst[0] < STALL_BOUND_MS, "beside a client that reads nothing: %s" % lines)
    t.log("beside a client that reads nothing another one waited at worst %d ms" % worst[0])
    host.expect_anywhere("Sending Data 2 - Close Socket", timeout=10)

    # Four associations are still to be had: no record was kept by the ends.
    # The stalled connection's record is given back by its read task once it
    # sees the socket closed, shortly after the line above: asked again
    # within a bound.
    deadline = time.monotonic() + 10
    while True:
        lines = t.run_probe("fifth", may_fail=True)
        if "four associated" in lines:
            break
        t.check(time.monotonic() < deadline, "four associations after the ends: %s" % lines)

    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
