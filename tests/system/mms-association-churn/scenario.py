# Association churn: 8 clients associate and end (release or close) in a
# loop while 22 well-behaved clients associate one after the other, each
# trying again when refused. A client whose handshake is under way is not
# pushed out by a newer one, so none of the well-behaved ones waits for
# seconds; the four transport connections still bound them all.
# Then a crowd: 8 clients connect, send their CR and Initiate and close, in
# a loop for 20 s, while well-behaved clients associate one after the
# other. A closed connection gives its place back at once and one that has
# not ended its handshake in a short while gives it to a newer one, so
# the crowd alone cannot hold the four transport connections.
import signal

CHURNERS = 8
CLIENTS = 22
WAIT_BOUND_MS = 1500
CROWD = 8
CROWD_S = 20
CROWD_BOUND_MS = 2000


def longest_wait(t, lines, what):
    """The longest wait (ms) of the well-behaved clients in the probe's lines."""
    served = [l for l in lines if l.startswith("well-behaved clients: ")]
    t.check(served, "no result of the %s: %s" % (what, lines[-3:]))
    t.log(served[0])
    t.log([l for l in lines if l.startswith(what + " cycles")][0])
    return int(served[0].rsplit(" ", 2)[1])


def run(t):
    board, host = t.start_sample_module()
    worst = longest_wait(t, t.run_probe("churn", str(CHURNERS), str(CLIENTS), timeout=90), "churn")
    t.check(worst < WAIT_BOUND_MS, "a well-behaved client waited %d ms beside the churn" % worst)
    worst = longest_wait(t, t.run_probe("crowd", str(CROWD), str(CROWD_S), timeout=CROWD_S + 60), "crowd")
    t.check(worst < CROWD_BOUND_MS, "a well-behaved client took %d ms to associate beside the crowd" % worst)

    # The four associations are all to be had afterwards.
    lines = t.run_probe("fifth")
    t.check("four associated" in lines, "after the churn: %s" % lines)
    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
