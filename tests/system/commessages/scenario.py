# The module's ComMessages channel connects to the main board's end
# (mainboard-comprobe), both when the board listens before the module starts
# and when it comes up after the module: the board then reads and browses the
# module's "DARU" tree, and gets the error reports the module made while the
# board was away.
import os
import signal


def probe(t, *requests):
    return t.start("comprobe", [t.tool("comprobe"), "--address", t.mainboard_address,
                                "--wait", "20"] + list(requests))


def check_tree(t, board):
    """The probe's answers, in the order of its requests."""
    board.expect(["module connected", "DARU.Trace.status = READY"], timeout=22)
    tree = [l for l in board.output() if l.startswith("DARU.") and " = " in l]
    t.check(len(tree) > 1, "browsing DARU shows no variables: %s" % board.output())


def run(t):
    # The board first.
    board = probe(t, "--get", "DARU.Trace", "status", "--browse", "DARU")
    board.expect("listening on %s:11222" % t.mainboard_address, timeout=10)
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    t.wait_clean_exit(board, timeout=20)
    check_tree(t, board)
    t.stop_cleanly(host, signal.SIGINT)

    # The module first: it keeps trying until the board listens.
    reports = t.path("/hosttrace/CallError.txt")
    if os.path.exists(reports):
        os.remove(reports)   # the reports of the first start
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    t.wait_reported(3113, 15)   # its first connect was refused
    board = probe(t, "--get", "DARU.Trace", "status", "--browse", "DARU", "--errors", "2")
    t.wait_clean_exit(board, timeout=30)
    check_tree(t, board)
    board.expect("error 3113 (DARU/comTunnel", timeout=1)
    t.stop_cleanly(host, signal.SIGINT)
