# A damaged ComObj file: the main board publishes its settings, then one
# byte of the IEC 61850 protocol object's first line is flipped before the
# module reads the file. The module keeps the objects before the damage and
# reports the line that stopped the reading with its number, where it used
# to carry on as if the file had been read whole.
import os
import signal


def run(t):
    board = t.start_sample_mainboard()
    path = t.path("/main/ram/cfg/ComObj_F.cfg")
    with open(path) as f:
        lines = f.read().split("\n")
    key = lines.index("  Key=IEC61850_8_1")
    t.check(lines[key - 2] == "<ComObj>", "the protocol object does not begin two lines above its key")
    lines[key - 2] = "<CxmObj>"
    with open(path, "w") as f:
        f.write("\n".join(lines))

    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect(t.expected(), timeout=60)
    t.wait_reported(906, timeout=10)
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        report = '/main/ram/cfg/ComObj_F.cfg line %d cannot be read: "<CxmObj>"' % (key - 1)
        t.check(report in f.read(), "the error log lacks %r" % report)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
