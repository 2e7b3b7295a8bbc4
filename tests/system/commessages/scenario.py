# The main board listens before the module starts: the module's ComMessages
# channel connects, and the board browses, reads and writes the module's
# "DARU" tree over it.
import signal


def run(t):
    board = t.start("main board", [t.tool("peer"), "--address", t.mainboard_address,
                                   "--run-dir", t.work + "/board"])
    board.expect("peer: listening on %s:11222" % t.mainboard_address, timeout=10)
    host = t.start_host()
    host.expect(t.expected(), timeout=20)

    board.send("wait-connected 10000")
    board.expect("peer: connected (accepts 1)", timeout=12)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = READY", timeout=5)
    # A value the variable does not take is refused and changes nothing; one
    # it takes is written (a trace reset keeps the state READY).
    board.send("setvar DARU.Trace status 10")
    board.expect("peer: setvar DARU.Trace status refused", timeout=5)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = READY", timeout=5)
    board.send("browse DARU")
    line = board.expect("peer: browse DARU: ", timeout=10)[0]
    t.check("failed" not in line and not line.endswith(": 0 variables"),
            "the DARU tree shows no variables: " + line)

    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, last_line="peer: stopped")
