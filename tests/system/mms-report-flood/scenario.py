# Reports under overload degrade, they do not collapse. The simulated main
# board changes one reported measured value (MMXU1.TotW) as fast as the
# ComLink takes the reports (more than the module passes on to a client),
# 20000 times, four times in a row, while a client has enabled the
# unbuffered block that reports it (urcbMx01). Each time the client gets a
# share of the changes that does not collapse (a quarter), the last value within a
# bound after the flood ended, that value reads back, and the module asks
# for one general interrogation a flood of the report that carries the
# value. The figures of each flood are logged (the benchmark's goals of
# half the changes and one second are for a Release build on a machine at
# rest; the sanitizer builds here are several times slower).
import os
import re
import signal
import time

URCB = "PR1PROT/LLN0$RP$urcbMx01"
LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
TOTW = "PR1MEAS/MMXU1.TotW"
COUNT = int(os.environ.get("DARU_FLOOD_COUNT", "20000"))
FLOODS = int(os.environ.get("DARU_FLOODS", "4"))
# Where the last value of a flood must have arrived after the board ended
# it; one second on an unloaded machine, the bound leaves room for the
# sanitizer builds on a shared one.
LAST_VALUE_BOUND_S = float(os.environ.get("DARU_FLOOD_LAST_VALUE_S", "3"))


def gi_requests(t, board):
    """The general interrogations of Rp_Measurement the module asked for."""
    board.send("states")
    line = board.expect("general interrogations asked for:", timeout=10)[0]
    m = re.search(r"Rp_Measurement (\d+)", line)
    t.check(m is not None, "no GI count in: " + line)
    return int(m.group(1))


def values_from(lines, start):
    """The TotW values the client's report lines from index start carry."""
    out = []
    for line in lines[start:]:
        if not line.startswith("report "):
            continue
        # TotW {instMag {i, f}, mag {i, f}, range, q, t} is the data set's
        # first member.
        m = re.search(r"\{\{[^{}]*\}, \{[^{}]*?([-0-9.e+]+)\}", line)
        if m:
            out.append(float(m.group(1)))
    return out


def flood(t, board, client, count, per_second=None):
    """One flood; answers (changes received, seconds from the board's end to
    the last value at the client, GIs asked for, board's rate)."""
    gis = gi_requests(t, board)
    start = len(client.output())
    board.send("flood %s %d%s" % (TOTW, count, "" if per_second is None else " %d" % per_second))
    done = board.expect("flood done:", timeout=120)[0]
    ended = time.monotonic()
    rate = float(re.search(r"\(([0-9.]+) a second\)", done).group(1))

    def last_value_arrived():
        got = values_from(client.output(), start)
        return bool(got) and got[-1] == float(count)

    def never_arrived():
        got = values_from(client.output(), start)
        return "the last value %d never reached the client (last seen %s)" % (count, got[-1] if got else None)

    t.wait_until(last_value_arrived, 60, never_arrived, every=0.02)
    arrived = time.monotonic() - ended
    got = values_from(client.output(), start)
    reader = t.start("mmsclient read", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                        "read", LEAF])
    t.check(reader.wait(30) == 0, "the read after the flood failed")
    line = [l for l in reader.output() if l.startswith(LEAF)]
    t.check(len(line) == 1 and float(re.search(r"([-0-9.e+]+)$", line[0]).group(1)) == float(count),
            "after the flood the value reads %s" % line)
    asked = gi_requests(t, board) - gis
    received = len(set(v for v in got if 1 <= v <= count))
    t.log("flood of %d at %.0f/s: %d received (%.0f %%), last value %.3f s after the end, %d GI(s) asked for" % (
        count, rate, received, 100.0 * received / count, arrived, asked))
    return received, arrived, asked, rate


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    client = t.start("mmsclient", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                   "report", URCB, "600"])
    client.expect(URCB + " enabled", timeout=30)
    results = [flood(t, board, client, COUNT) for _ in range(FLOODS)]
    for line in host.output():
        if "out of order" in line or "GI started" in line or "BufferOverflow" in line:
            t.log("module: " + line)
    for received, arrived, asked, rate in results:
        t.check(received * 4 >= COUNT, "a flood delivered %d of %d changes" % (received, COUNT))
        t.check(arrived <= LAST_VALUE_BOUND_S, "the last value came %.1f s after the flood" % arrived)
        # One GI a flood on a machine at rest (a GI asked for once a flood
        # is over may fall into the next flood's count). A loss asks for its
        # GI after 200 ms without drops, so a flood that stalls for that
        # long asks again: beside many other tests under the sanitizers up
        # to four were seen in one flood. The unmended module asked for
        # hundreds a flood.
        t.check(asked <= 8, "the module asked for %d GIs during one flood" % asked)
    asked_all = sum(asked for _, _, asked, _ in results)
    t.check(asked_all <= 3 * len(results), "the module asked for %d GIs in %d floods" % (asked_all, len(results)))
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
