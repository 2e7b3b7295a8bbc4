# Frames the module cannot take, sent by the main board: the module reports
# what it drops (the error report reaches the board as message 20), and keeps
# serving the channel; after a body it cannot read it drops the connection
# and connects again by itself.
import re
import signal

# The error report's record in the host's "CallError" text-trace file.
RECORD = (r"CallError\(DARU\): ErrID\[%d\], Time\[[^\]]+\], %s\(\d+\), "
          r"Response\[0\], Severity\[100\]\n ErrorMsg: .*\n")


def check_channel(board, accepts):
    """The channel answers, over the accepts-th connection of the module."""
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = ", timeout=5)
    board.send("wait-connected 1000")
    board.expect("peer: connected (accepts %d)" % accepts, timeout=3)


def dropped(board, frame, error_id, report):
    """Sends the raw frame ("TYPE ID SLOT HEX") and waits for the module's
    report of what it dropped (the beginning of the peer's report line)."""
    board.send("send-raw " + frame)
    board.expect("peer: sent", timeout=5)
    board.send("wait-error %d 5000" % error_id)
    board.expect("peer: error %d from %s" % (error_id, report), timeout=7)


def run(t):
    board = t.start("main board", [t.tool("peer"), "--address", t.mainboard_address,
                                   "--run-dir", t.work + "/board"])
    board.expect("peer: listening on %s:11222" % t.mainboard_address, timeout=10)
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    board.send("wait-connected 10000")
    board.expect("peer: connected (accepts 1)", timeout=12)

    # A message id the trace tunnel does not know: reported, body dropped.
    dropped(board, "2 99 0 01020304", 3128, "trcTunnelH")
    check_channel(board, 1)

    # A value the status variable does not take: refused, nothing changes.
    board.send("setvar DARU.Trace status 10")
    board.expect("peer: setvar DARU.Trace status refused", timeout=5)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = READY", timeout=5)

    # A handler type nobody registered: the body is read, thrown away and reported.
    dropped(board, "7 1 0 000102030405060708090a0b0c0d0e0f", 3128, "comTunnel: handlerType=7 messageId=1")
    check_channel(board, 1)

    # An unsolicited message for handler 4 (string ids), which no task of this
    # build serves: reported like the tunnel's, and the channel stays up.
    dropped(board, "4 2 0 0102", 3128, "comTunnel: handlerType=4 messageId=2")
    check_channel(board, 1)

    # A browse request whose body ends inside its first field.
    dropped(board, "2 1 3 01", 3130, "trcTunnelH")
    board.send("wait-connected 10000 2")
    board.expect("peer: connected (accepts 2)", timeout=12)
    check_channel(board, 2)

    t.check(host.running(), "daru-host ended on a bad frame")
    t.stop_cleanly(host, signal.SIGINT)
    with open(t.path("/hosttrace/CallError.txt")) as f:
        records = f.read()
    for error_id, task in ((3128, "trcTunnelH"), (3128, "comTunnel"), (3130, "trcTunnelH")):
        t.check(re.search(RECORD % (error_id, task), records),
                "no record of error %d from %s in CallError.txt:\n%s" % (error_id, task, records))
    board.send("quit")
    t.wait_clean_exit(board, last_line="peer: stopped")
