# The main board stopped (SIGSTOP) for 30 s while clients keep coming: a
# held association reads a value of the module's memory every second and a
# new client tries to associate every second. A new association waits a
# bounded time for its session (and is refused without one); the held
# association's reads are answered between those waits, never later than
# one wait; nothing in the MMS main task waits without a bound. After
# SIGCONT new clients associate again and the held one is still served.
import os
import signal
import time

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
STOPPED_S = 30
# One session wait (10 s) and what is served around it.
READ_BOUND_S = 13


def run(t):
    board, host = t.start_sample_module()
    # Its answers may come after one session wait: awaited longer than that.
    holder = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()),
                                    "-t", str((READ_BOUND_S + 5) * 1000), "hold"])
    holder.expect("associated", timeout=30)
    holder.send("read " + LEAF)
    first = holder.expect("read " + LEAF, timeout=10)[0]
    t.check(" = " in first, "the held association's first read: %s" % first)

    os.kill(board.pid, signal.SIGSTOP)
    t.log("main board stopped")
    stopped = time.monotonic()
    newcomers = []
    worst = 0.0
    reads = 0
    next_client = stopped
    while time.monotonic() - stopped < STOPPED_S:
        if time.monotonic() >= next_client:
            newcomers.append(t.start("probe read", [t.tool("probe"), "-a", t.module_address, "-p",
                                                    str(t.mms_port()), "read", LEAF]))
            next_client += 1.0
        asked = time.monotonic()
        holder.send("read " + LEAF)
        line = holder.expect("read " + LEAF, timeout=READ_BOUND_S + 5)[0]
        took = time.monotonic() - asked
        worst = max(worst, took)
        reads += 1
        t.check(line == first, "a read while the main board is stopped: %s" % line)
        t.check(took < READ_BOUND_S, "a read of the module's memory took %.1f s while the main board is stopped" % took)
    t.log("%d reads of the held association while the main board was stopped, the longest %.1f s" % (reads, worst))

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
