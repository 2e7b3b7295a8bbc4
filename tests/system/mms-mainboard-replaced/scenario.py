# The main board killed and a new one started in its place. While the
# ComLink is down the module says so, and the values that follow the main
# board read questionable with oldData (their time the time of the loss),
# where they were good. Once the new main board's ComLink is up the module
# says the link is back, opens its mapping session "IEC61850Mapping" again
# (time-out 0, which never expires) and enables the internal reports again
# with their GIs: the values follow the new main board, with good quality.
import re
import signal

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
QUALITY = "PR1MEAS/MMXU1$MX$TotW$q"
TOTW = "PR1MEAS/MMXU1.TotW"


def read(holder, item):
    """Reads one item on the association held from before the loss (a new
    one needs a session, which goes over the main board's message link);
    returns the text after '= '."""
    holder.send("read " + item)
    line = holder.expect("read " + item, timeout=15)[0]
    return line.split(" = ", 1)[1] if " = " in line else line


def read_new(t, item):
    """Reads one item on a new association (mmsclient)."""
    reader = t.start("mmsclient read", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                        "read", item])
    t.check(reader.wait(30) == 0, "the read of %s failed: %s" % (item, reader.output()))
    line = [l for l in reader.output() if l.startswith(item + " = ")]
    t.check(len(line) == 1, "no value of %s: %s" % (item, reader.output()))
    return line[0][len(item) + 3:]


def read_until(t, holder, item, wanted, timeout, what):
    last = [None]

    def taken():
        last[0] = read(holder, item)
        return wanted(last[0])

    t.wait_until(taken, timeout, lambda: "%s: %s reads %s" % (what, item, last[0]), every=0.1)
    return last[0]


def validity(value):
    """The first byte of a quality bit string read as bits(13):XXXX."""
    m = re.match(r"bits\(13\):([0-9A-F]{2})", value)
    return int(m.group(1), 16) if m else None


def mapping_sessions(board):
    board.send("states")
    board.expect("general interrogations asked for:", timeout=10)
    return [l for l in board.output() if "session " in l and "IEC61850Mapping" in l]


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    sessions = mapping_sessions(board)
    t.check(sessions and sessions[-1].endswith("time-out 0 ms"), "the mapping's session: %s" % sessions)
    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()), "hold"])
    holder.expect("associated", timeout=30)
    board.send("set %s 1250.5" % TOTW)
    board.expect("value %s.mag.f [MX] = 1250.5" % TOTW, timeout=5)
    read_until(t, holder, LEAF, lambda v: v == "1250.5", 10, "before the loss")
    t.check(validity(read(holder, QUALITY)) == 0x00, "the quality is not good before the loss")

    # The main board is killed: no close, no goodbye.
    board.proc.send_signal(signal.SIGKILL)
    board.proc.wait(10)
    host.expect("IEC8: ComLink to the main board lost", timeout=20)
    q = read(holder, QUALITY)
    t.check(validity(q) == 0xC1, "while the main board is away the quality reads %s, not questionable with oldData" % q)
    t.check(read(holder, LEAF) == "1250.5", "the last value is kept")
    t.log("main board killed: the module says so and the value reads questionable (oldData)")

    # A new main board in its place, with the value at its initial one.
    board = t.start_sample_mainboard()
    host.expect("IEC8: ComLink to the main board back", timeout=60)
    host.expect("End of GI received for Rp_Measurement", timeout=60)
    read_until(t, holder, QUALITY, lambda v: validity(v) == 0x00, 15, "after the new main board's GI")
    board.send("set %s 2500.25" % TOTW)
    board.expect("value %s.mag.f [MX] = 2500.25" % TOTW, timeout=5)
    read_until(t, holder, LEAF, lambda v: v == "2500.25", 10, "on the new main board")
    t.check(read_new(t, LEAF) == "2500.25", "a new association reads another value")
    sessions = mapping_sessions(board)
    t.check(sessions and sessions[-1].endswith("time-out 0 ms"), "the new board's mapping session: %s" % sessions)
    t.log("new main board: the link is back, the reports enabled again, the value follows with good quality")

    holder.send("release")
    holder.expect("released", timeout=10)
    t.check(holder.wait(10) == 0, "the held association did not end cleanly")
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
