# Association churn: 8 clients associate and end (release or close) in a
# loop while 22 well-behaved clients associate one after the other, each
# trying again when refused. A client whose handshake is under way is not
# pushed out by a newer one, so none of the well-behaved ones waits for
# seconds; the four transport connections still bound them all.
import signal

CHURNERS = 8
CLIENTS = 22
WAIT_BOUND_MS = 1500


def run(t):
    board, host = t.start_sample_module()
    lines = t.run_probe("churn", str(CHURNERS), str(CLIENTS), timeout=90)
    served = [l for l in lines if l.startswith("well-behaved clients: ")]
    t.check(served, "no result: %s" % lines[-3:])
    t.log(served[0])
    t.log([l for l in lines if l.startswith("churn cycles")][0])
    worst = int(served[0].rsplit(" ", 2)[1])
    t.check(worst < WAIT_BOUND_MS, "a well-behaved client waited %d ms beside the churn" % worst)

    # The four associations are all to be had afterwards.
    lines = t.run_probe("fifth")
    t.check("four associated" in lines, "after the churn: %s" % lines)
    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
