# The main board is not there when the module starts: the module keeps trying
# and its ComMessages channel connects by itself once the board listens; when
# the board drops the connection, the module connects again. Error reports
# made while the board was away reach it once the channel is up.
import signal


def run(t):
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    t.wait_reported(3113, timeout=10)  # the module has tried and been refused

    board = t.start("main board", [t.tool("peer"), "--address", t.mainboard_address,
                                   "--run-dir", t.work + "/board"])
    board.expect("peer: listening on %s:11222" % t.mainboard_address, timeout=10)
    board.send("wait-connected 12000")
    board.expect("peer: connected (accepts 1)", timeout=14)
    # The report of the refused connects, kept while the board was away.
    board.send("wait-error 3113 5000")
    board.expect("peer: error 3113 from comTunnel: connect to %s:11222 failed"
                 % t.mainboard_address, timeout=7)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = ", timeout=5)

    board.send("disconnect")
    board.expect("peer: disconnected", timeout=5)
    board.send("wait-connected 12000 2")
    board.expect("peer: connected (accepts 2)", timeout=14)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = ", timeout=5)

    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, last_line="peer: stopped")
