# The main board lost and back, with the kit's client against the module on
# the simulated main board, twice: the ComLink is closed, then the main
# board restarts (both links drop, the start-up states walk again). Each
# time it takes no new ComLink for a while (its handshake goes silent), and
# a measured value changes meanwhile, so its internal report is lost. While
# the main board is away the MMS server goes on serving from its variable
# memory: an association held from before reads the last value it had, and
# a new client associates (its session goes over the message connection,
# which stays up when only the ComLink closes) and reads the same. When the
# ComLink is back, the next internal report shows the gap, the module asks
# for a general interrogation, and after it the value changed during the
# loss reads as the main board has it, on the held and on a new association.
import signal
import time

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
TOTW = "PR1MEAS/MMXU1.TotW"
# Another value of the same internal report, changed once the link is back.
OTHER = "PR1MEAS/MMXU1.Hz.cVal.mag.f"


def links_say(t, board, text, timeout):
    """Asks the main board for its states until the line about its links
    holds text ("ComLink not connected", "ComLink connected, ComMessages
    connected")."""
    deadline = time.monotonic() + timeout
    while True:
        board.send("states")
        if board.try_expect(text, 0.5) is not None:
            return
        t.check(time.monotonic() < deadline, "the main board did not say '%s' within %.0f s" % (text, timeout))


def read(holder, timeout=15):
    """Reads the leaf on the held association; returns its line."""
    holder.send("read " + LEAF)
    return holder.expect("read " + LEAF, timeout)[0]


def read_until(t, holder, value, timeout):
    """Reads on the held association until the leaf has value."""
    deadline = time.monotonic() + timeout
    while True:
        line = read(holder)
        if line == "read %s = %s" % (LEAF, value):
            return
        t.check(time.monotonic() < deadline, "the leaf does not read %s: %s" % (value, line))
        time.sleep(0.05)  # between two looks


def read_once(t):
    """Reads the leaf on a new association; returns its line."""
    return [l for l in t.run_probe("read", LEAF, timeout=30) if l.startswith("read ")][0]


def gi_ends(host):
    return len([l for l in host.output() if "End of GI received for Rp_Measurement" in l])


def lose_and_restore(t, board, host, holder, how, before, during, other):
    """The main board goes away by how ("close": the ComLink closes;
    "restart": both links drop and the start-up states walk again), with no
    handshake answered, so that the module cannot connect its ComLink
    again; the leaf changes from before to during meanwhile. Then the main
    board takes the ComLink again, and another value of the report changes
    to other, which shows the module the lost report."""
    board.send("handshake silent")
    board.expect("acsi: ", timeout=5)
    board.send(how)
    board.expect("ComLink connection closed" if how == "close" else "restart: ComLink and ComMessages dropped",
                 timeout=5)
    links_say(t, board, "ComLink not connected", 10)
    board.send("set %s %s" % (TOTW, during))
    board.expect(["value %s.mag.f [MX] = %s" % (TOTW, during),
                  "report Rp_Measurement not sent: no ComLink connection"], timeout=5)

    # Meanwhile the server serves what its memory holds.
    line = read(holder)
    t.check(line == "read %s = %s" % (LEAF, before), "%s: during the loss the held association read: %s" % (
        how, line))
    holder.send("identify")
    holder.expect("identify answered", timeout=5)
    if how == "close":
        # The sessions of new associations go over the message connection,
        # which stays up.
        line = read_once(t)
        t.check(line == "read %s = %s" % (LEAF, before), "during the loss a new client read: %s" % line)
        t.log("close: during the loss the held association and a new one are served from the variable memory")
    else:
        t.log("restart: during the loss the held association is served from the variable memory")

    # Back: the module connects again by itself.
    gis = gi_ends(host)
    board_lines = len(board.output())
    board.send("handshake normal")
    board.expect("acsi: ", timeout=5)
    links_say(t, board, "ComLink connected, ComMessages connected", 30)
    t.log("%s: links connected again" % how)
    # The module enables its internal reports again with their general
    # interrogations, and the next report would show the gap in the
    # sequence as well: a general interrogation follows, before or after
    # this change, and brings the value changed during the loss.
    board.send("set %s %s" % (OTHER, other))
    board.expect("value %s [MX] = %s" % (OTHER, other), timeout=5)
    t.wait_until(lambda: any("general interrogation Rp_Measurement #" in l for l in board.output()[board_lines:]),
                 15, "%s: the main board answered no general interrogation of Rp_Measurement" % how)
    deadline = time.monotonic() + 15
    while gi_ends(host) <= gis:
        t.check(time.monotonic() < deadline, "%s: the module saw no end of the general interrogation" % how)
        time.sleep(0.05)
    read_until(t, holder, during, 10)
    line = read_once(t)
    t.check(line == "read %s = %s" % (LEAF, during), "%s: after the GI a new client read: %s" % (how, line))
    t.log("%s: after the general interrogation the value changed during the loss reads on both associations" % how)


def run(t):
    board, host = t.start_sample_module()
    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()), "hold"])
    holder.expect("associated", timeout=30)
    board.send("set %s 1250.5" % TOTW)
    board.expect("value %s.mag.f [MX] = 1250.5" % TOTW, timeout=5)
    read_until(t, holder, "1250.5", 10)

    lose_and_restore(t, board, host, holder, "close", "1250.5", "2500.25", "50.125")
    lose_and_restore(t, board, host, holder, "restart", "2500.25", "3000.75", "49.875")

    holder.send("release")
    holder.expect("released", timeout=10)
    t.check(holder.wait(10) == 0, "the held association did not end cleanly")
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
