# The main board stopped (SIGSTOP) for 30 s while clients keep coming: a
# held association reads a value of the module's memory over and over and a
# new client tries to associate every second. A new association waits a
# bounded time for its session (and is refused without one) in its own
# state: the held association's reads of the memory are answered within
# milliseconds all the while, and a read forwarded to the main board fails
# within its own bound. After SIGCONT new clients associate again and the
# held one is still served.
import os
import signal
import time

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
# A setting: its reads are forwarded to the main board.
FORWARDED = "PR1PROT/PTOC1$SP$StrVal$setMag$f"
STOPPED_S = 30
# A read of the module's memory, whatever the main board does.
MEMORY_BOUND_US = 50000
# A forwarded read: the main board's answer is awaited 5 s.
FORWARDED_BOUND_S = 7


def timed_read(holder, item, timeout):
    """(answer line, microseconds the probe waited for it)."""
    holder.send("timed " + item)
    line = holder.expect("read " + item, timeout)[0]
    took = holder.expect("answered in ", timeout)[0]
    return line, int(took.split()[2])


def run(t):
    board, host = t.start_sample_module()
    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()),
                                    "-t", "20000", "hold"])
    holder.expect("associated", timeout=30)
    first, _ = timed_read(holder, LEAF, 10)
    t.check(" = " in first, "the held association's first read: %s" % first)

    os.kill(board.pid, signal.SIGSTOP)
    t.log("main board stopped")
    stopped = time.monotonic()
    newcomers = []
    worst = 0
    reads = 0
    forwarded = None
    next_client = stopped
    while time.monotonic() - stopped < STOPPED_S:
        if time.monotonic() >= next_client:
            newcomers.append(t.start("probe read", [t.tool("probe"), "-a", t.module_address, "-p",
                                                    str(t.mms_port()), "read", LEAF]))
            next_client += 1.0
        if forwarded is None and time.monotonic() - stopped > STOPPED_S / 2:
            asked = time.monotonic()
            line, _ = timed_read(holder, FORWARDED, 20)
            forwarded = time.monotonic() - asked
            t.check(" failed" in line, "a forwarded read while the main board is stopped: %s" % line)
            t.check(forwarded < FORWARDED_BOUND_S,
                    "a forwarded read took %.1f s while the main board is stopped" % forwarded)
        line, took = timed_read(holder, LEAF, 20)
        worst = max(worst, took)
        reads += 1
        t.check(line == first, "a read while the main board is stopped: %s" % line)
        t.check(took < MEMORY_BOUND_US,
                "a read of the module's memory took %.1f ms while the main board is stopped" % (took / 1000.0))
    t.log("%d reads of the held association while the main board was stopped, the longest %.1f ms; "
          "a forwarded read failed after %.1f s" % (reads, worst / 1000.0, forwarded))
    # The new clients did wait for their sessions meanwhile.
    waited = [l for l in host.output() if "Unable to create new session" in l]
    t.check(waited, "no association waited for its session while the main board was stopped")

    os.kill(board.pid, signal.SIGCONT)
    t.log("main board running again")
    for p in newcomers:
        p.wait(40)
    # After the stop, a new client associates and reads again.
    deadline = time.monotonic() + 30
    while True:
        lines = t.run_probe("read", LEAF, timeout=40, may_fail=True)
        if any(l.startswith("read %s = " % LEAF) for l in lines):
            break
        t.check(time.monotonic() < deadline, "no association after the main board went on: %s" % lines[-1:])
    holder.send("read " + LEAF)
    holder.expect("read " + LEAF, timeout=10)
    holder.send("release")
    holder.expect("released", timeout=15)
    t.stop_cleanly(host, signal.SIGINT, timeout=20)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
