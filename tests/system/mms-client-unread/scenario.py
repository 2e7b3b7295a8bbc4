# A client that pipelines reads as fast as its socket takes them and never
# reads an answer, beside a client that holds an association and reads a
# measured value while the main board changes it: the value read follows
# the main board within a bound of seconds all the while, none of the main
# board's internal reports is dropped on the module for the flooding
# client's sake, and the flooding client is ended within the send time-out.
import signal
import time

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
TOTW = "PR1MEAS/MMXU1.TotW"
FLOOD_SECONDS = 20
# The longest a change at the main board may take to read back.
FOLLOW_BOUND_S = 1.0
# From the moment no more answers come to the client (its socket is full):
# the send time-out (2 s), and what fills the server's side of the
# connection meanwhile.
UNREAD_BOUND_MS = 3000


def read(holder, timeout=10):
    holder.send("read " + LEAF)
    return holder.expect("read " + LEAF, timeout)[0]


def follow(t, holder, value):
    """Reads until the leaf has value; the seconds it took."""
    begun = time.monotonic()
    while True:
        line = read(holder)
        took = time.monotonic() - begun
        if line == "read %s = %s" % (LEAF, value):
            return took
        t.check(took < 15, "the leaf does not read %s: %s" % (value, line))


def run(t):
    board, host = t.start_sample_module()
    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()), "hold"])
    holder.expect("associated", timeout=30)

    flooder = t.start("probe unread", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()),
                                       "unread", LEAF, str(FLOOD_SECONDS)])
    flooder.expect("sending reads, reading no answer", timeout=30)
    worst = 0.0
    value = 100.5
    end = time.monotonic() + FLOOD_SECONDS - 3
    changes = 0
    while time.monotonic() < end:
        value += 1
        board.send("set %s %s" % (TOTW, value))
        board.expect("value %s.mag.f [MX] = %s" % (TOTW, value), timeout=5)
        took = follow(t, holder, value)
        worst = max(worst, took)
        changes += 1
        t.check(took < FOLLOW_BOUND_S, "change %d of the main board took %.1f s to read back" % (changes, took))
    t.log("%d changes beside the flooding client, each read back within %.2f s" % (changes, worst))
    t.check(flooder.wait(FLOOD_SECONDS + 20) == 0, "the flooding client: %s" % flooder.output()[-1:])
    t.log("flooding client: %s" % flooder.output()[-1])

    # The flooding client's connection ends once it has taken no answer for
    # the send time-out (2 s): it does not hold one of the four transport
    # connections for longer.
    ends = [l for l in host.output() if "Client takes no answers" in l or "Sending Data" in l]
    t.check(ends, "the flooding client's connection did not end")
    t.log("its end: %s" % ends[0])
    ended = [l for l in flooder.output() if l.startswith("connection ended by the server after ")]
    t.check(ended, "the flooding client saw no end of its connection: %s" % flooder.output()[-2:])
    t.log(ended[0])
    held_ms = int(ended[0].split()[-7])
    t.check(held_ms < UNREAD_BOUND_MS, "the client that reads no answer was ended %d ms after its answers stopped "
            "coming" % held_ms)

    for text in ("Pipe to main full", "Still discarding", "Message discarded"):
        hits = [l for l in host.output() if text in l]
        t.check(not hits, "internal reports dropped beside the flooding client: %s" % hits[:3])

    holder.send("release")
    holder.expect("released", timeout=10)
    t.stop_cleanly(host, signal.SIGINT, timeout=15)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
