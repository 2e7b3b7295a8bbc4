# A client that pipelines reads with large answers (a whole logical node
# named many times in each) and never reads one, beside a client that reads
# every 50 ms: the one write task never waits on the socket that takes
# nothing, so the reading client's longest read stays far below the send
# time-out (2 s) while the other is being ended, and the other is ended
# within the send time-out of its last answer. Done twice, so that the
# first end leaves the transport as it found it.
import signal

ITEM = "PR1MEAS/MMXU1"
# Names of ITEM in each read: its answer of some tens of KB, within the
# largest PDU of an association.
NAMES = 10
SECONDS = 20
READ_BOUND_MS = 200
UNREAD_BOUND_MS = 3000


def run(t):
    board, host = t.start_sample_module()
    for round in (1, 2):
        lines = t.run_probe("beside", ITEM, str(NAMES), str(SECONDS), timeout=SECONDS + 30)
        t.log("round %d: %s" % (round, " | ".join(lines)))
        ended = [l for l in lines if l.startswith("connection ended by the server after ")]
        t.check(ended, "the client that reads nothing was not ended: %s" % lines)
        held_ms = int(ended[0].split()[-7])
        t.check(held_ms < UNREAD_BOUND_MS, "the client that reads nothing was ended %d ms after its answers stopped "
                "coming" % held_ms)
        longest = [int(l.split()[-2]) for l in lines if l.startswith("reading client: ")]
        t.check(longest and longest[0] < READ_BOUND_MS,
                "beside the client that reads nothing a read took too long: %s" % lines)
    t.check(any("Sending Data" in l or "Client takes no answers" in l for l in host.output()),
            "the module did not say why it ended the connection")
    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
