# The simulated main board's value drivers at short periods, without a
# module: a ramp every 2 ms changes its value at about that rate (the
# driver loop waits until the next driver is due, not a fixed 20 ms), a
# ramp every 10 ms at about 100 a second; "flood" changes a value N times
# and says how long it took, paced when asked; a period below 1 ms or a
# count out of range is refused with the reason.
import signal
import time

TOTW = "PR1MEAS/MMXU1.TotW"


def driven(board):
    return len([l for l in board.output() if "(driven, change" in l])


def rate(t, board, period_ms, changes):
    """Starts a ramp every period_ms, waits for changes of it with a bound
    of five times their nominal time, stops it; answers changes a second."""
    start_count = driven(board)
    board.send("ramp %s 0 1 %d" % (TOTW, period_ms))
    board.expect("ramp on %s.mag.f every %d ms" % (TOTW, period_ms), timeout=5)
    started = time.monotonic()
    bound = 5.0 * changes * period_ms / 1000.0
    t.wait_until(lambda: driven(board) - start_count >= changes, bound,
                 lambda: "a ramp every %d ms made %d changes in %.1f s" % (
                     period_ms, driven(board) - start_count, bound), every=0.01)
    per_second = (driven(board) - start_count) / (time.monotonic() - started)
    board.send("stop all")
    board.expect("stopped all", timeout=5)
    t.log("ramp every %d ms: %.0f changes a second" % (period_ms, per_second))
    return per_second


def run(t):
    board = t.start_sample_mainboard()
    rate(t, board, 2, 250)
    rate(t, board, 10, 50)

    board.send("ramp %s 0 1 0" % TOTW)
    board.expect("ramp needs REF, two numbers and a period of 1 ms to an hour", timeout=5)
    board.send("flood %s 1000" % TOTW)
    board.expect(["flood on %s.mag.f: 1000 changes as fast as they go" % TOTW,
                  "flood done: 1000 changes of %s.mag.f in" % TOTW], timeout=30)
    board.send("flood %s 200 1000" % TOTW)
    done = board.expect(["flood on %s.mag.f: 200 changes at 1000 a second" % TOTW,
                         "flood done: 200 changes of %s.mag.f in" % TOTW], timeout=30)[-1]
    took = float(done.split(" in ")[1].split(" ms")[0])
    t.check(took >= 190, "200 changes paced at 1000 a second took %.1f ms" % took)
    board.send("show %s.mag.f" % TOTW)
    board.expect("%s.mag.f [MX] FLOAT32 = 200" % TOTW, timeout=5)
    board.send("flood %s 0" % TOTW)
    board.expect("flood needs REF, a count of 1 to 1000000", timeout=5)
    board.send("flood PR1PROT/GGIO1.Ind1.stVal 5")
    board.expect("no measured value PR1PROT/GGIO1.Ind1.stVal", timeout=5)
    board.send("help")
    board.expect("flood REF N [PER-SECOND]", timeout=5)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
