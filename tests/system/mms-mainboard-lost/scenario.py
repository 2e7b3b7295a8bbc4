# The main board lost and back, with the kit's client against the module on
# the simulated main board. The ComLink is closed and the main board takes
# no new connection for a while (its handshake goes silent); a measured
# value changes meanwhile, so its internal report is lost. While the main
# board is away the MMS server goes on serving from its variable memory: an
# association held from before reads the last value it had, and a new
# client associates (its session is kept over the message connection, which
# stays up) and reads the same. When the ComLink is back, the next internal
# report shows the gap, the module asks for a general interrogation, and
# after it the value changed during the loss reads as the main board has it.
import os
import signal
import time

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
TOTW = "PR1MEAS/MMXU1.TotW"
# Another value of the same internal report, changed once the link is back.
OTHER = "PR1MEAS/MMXU1.Hz.cVal.mag.f"


def comlink_connected(t, board, connected, timeout):
    """Waits until the main board says its ComLink is (or is not) connected."""
    want = "ComLink connected" if connected else "ComLink not connected"
    deadline = time.monotonic() + timeout
    while True:
        board.send("states")
        if board.try_expect(want, 0.5) is not None:
            return
        t.check(time.monotonic() < deadline, "the main board's ComLink is not %s after %.0f s" % (
            "connected" if connected else "down", timeout))


def read(holder, item=LEAF, timeout=15):
    """Reads the item on the held association; returns its line."""
    holder.send("read " + item)
    return holder.expect("read " + item, timeout)[0]


def read_until(t, holder, value, timeout):
    """Reads on the held association until the leaf has value."""
    deadline = time.monotonic() + timeout
    while True:
        line = read(holder)
        if line == "read %s = %s" % (LEAF, value):
            return
        t.check(time.monotonic() < deadline, "the leaf does not read %s: %s" % (value, line))
        time.sleep(0.05)  # between two looks


def read_once(t, port):
    p = t.start("probe read", [t.tool("probe"), "-a", t.module_address, "-p", str(port), "read", LEAF])
    status = p.wait(30)
    lines = p.output()
    t.check(status == 0, "a new client was not served: %s" % (lines[-1] if lines else "no output"))
    return [l for l in lines if l.startswith("read ")][0]


def run(t):
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    port = t.mms_port()

    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(port), "hold"])
    holder.expect("associated", timeout=30)
    board.send("set %s 1250.5" % TOTW)
    board.expect("value %s.mag.f [MX] = 1250.5" % TOTW, timeout=5)
    read_until(t, holder, "1250.5", 10)

    # The main board goes away: the ComLink closes and no handshake is
    # answered, so the module cannot connect again.
    board.send("handshake silent")
    board.expect("acsi: ", timeout=5)
    board.send("close")
    board.expect("ComLink connection closed", timeout=5)
    comlink_connected(t, board, False, 10)
    board.send("set %s 2500.25" % TOTW)
    board.expect(["value %s.mag.f [MX] = 2500.25" % TOTW,
                  "report Rp_Measurement not sent: no ComLink connection"], timeout=5)

    # Meanwhile the server serves what its memory holds.
    line = read(holder)
    t.check(line == "read %s = 1250.5" % LEAF, "during the loss the held association read: %s" % line)
    holder.send("identify")
    holder.expect("identify answered", timeout=5)
    line = read_once(t, port)
    t.check(line == "read %s = 1250.5" % LEAF, "during the loss a new client read: %s" % line)
    t.log("during the loss: the held association and a new one are served from the variable memory")

    # Back: the module connects again by itself.
    board.send("handshake normal")
    board.expect("acsi: ", timeout=5)
    comlink_connected(t, board, True, 30)
    t.log("ComLink connected again")
    gis = len([l for l in host.output() if "End of GI received for Rp_Measurement" in l])
    # The next report shows the gap in the sequence: a general
    # interrogation follows and brings the value changed during the loss.
    board.send("set %s 50.125" % OTHER)
    board.expect("value %s [MX] = 50.125" % OTHER, timeout=5)
    board.expect("general interrogation Rp_Measurement", timeout=15)
    deadline = time.monotonic() + 15
    while len([l for l in host.output() if "End of GI received for Rp_Measurement" in l]) <= gis:
        t.check(time.monotonic() < deadline, "the module saw no end of the general interrogation")
        time.sleep(0.05)
    read_until(t, holder, "2500.25", 10)
    line = read_once(t, port)
    t.check(line == "read %s = 2500.25" % LEAF, "after the GI a new client read: %s" % line)
    t.log("after the general interrogation the value changed during the loss reads on both associations")

    holder.send("release")
    holder.expect("released", timeout=10)
    t.check(holder.wait(10) == 0, "the held association did not end cleanly")
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
