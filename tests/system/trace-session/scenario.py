# A trace session run by the main board: the board publishes a trace
# configuration (Dcl trace.tcf) before the module starts, the module
# activates it at start (with this process and its tasks listed in the
# trace output file), the board starts the session through its status
# variable and stops it by command over the ComMessages channel, and the
# module's trace output file COM1.tof reads back as a Dcl document whose XML
# form xmllint accepts. Before that, a trace.tcf with a flipped byte and an
# empty one are refused at activation with the file's name and the reason.
import os
import signal
import subprocess

READY, ACTIVATED, RUNNING, FINISHED = 1, 2, 3, 4


def run(t):
    board = t.start("main board", [t.tool("peer"), "--address", t.mainboard_address,
                                   "--run-dir", t.work + "/board"])
    board.expect("peer: listening on %s:11222" % t.mainboard_address, timeout=10)
    tcf = t.path("/main/hd2/trace/trace.tcf")
    board.send("write-tcf " + tcf)
    board.expect("peer: tcf written", timeout=5)
    with open(tcf, "rb") as f:
        good = f.read()

    flipped = bytearray(good)
    flipped[len(good) // 2] ^= 0xFF
    for content, reason in ((bytes(flipped), "it is not a readable Dcl document (%d bytes)" % len(good)),
                            (b"", "it is empty")):
        with open(tcf, "wb") as f:
            f.write(content)
        host = t.start_host()
        host.expect(t.expected(), timeout=20)
        host.expect_anywhere("Trace session not activated: reading TCF /main/hd2/trace/trace.tcf: " + reason,
                             timeout=10)
        t.stop_cleanly(host, signal.SIGINT)
    with open(tcf, "wb") as f:
        f.write(good)

    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    board.send("wait-connected 10000")
    board.expect("peer: connected (accepts ", timeout=12)  # the two starts before connected too
    board.send("trace-state 5000 %d" % ACTIVATED)
    board.expect("peer: trace state %d" % ACTIVATED, timeout=7)
    # Activated by the trace task beside the start: before or after its last line.
    host.expect_anywhere("Trace session ACTIVATED", timeout=5)

    # Started by writing the status variable, stopped by the trace command.
    board.send("setvar DARU.Trace status 1")
    board.expect("peer: setvar DARU.Trace status ok", timeout=5)
    board.send("trace-state 3000 %d" % RUNNING)
    board.expect("peer: trace state %d" % RUNNING, timeout=5)
    board.send("getvar DARU.Trace status")
    board.expect("peer: getvar DARU.Trace status = RUNNING", timeout=5)

    board.send("trace 3")
    board.expect("peer: trace command sent", timeout=5)
    board.send("trace-state 3000 %d" % FINISHED)
    board.expect("peer: trace state %d" % FINISHED, timeout=5)

    xml = os.path.join(t.work, "COM1.xml")
    board.send("read-tof %s %s" % (t.path("/main/hd2/trace/COM1.tof"), xml))
    # The session lists this process and its tasks (the module keeps the
    # process list itself where no kernel process does).
    line = board.expect("peer: tof sessions 1 stopped 1 processes 1 tasks ", timeout=5)[0]
    t.check(int(line.rsplit(" ", 1)[1]) > 0, "no task listed in COM1.tof: " + line)
    t.check(not any("Error: dataMsgQ.Init" in l for l in host.output()),
            "the process list could not be read at activation")
    lint = subprocess.run(["xmllint", "--noout", xml], capture_output=True, text=True, timeout=20)
    # xmllint reports namespace faults without failing: any output is a finding.
    t.check(lint.returncode == 0 and not (lint.stdout + lint.stderr).strip(),
            "xmllint on COM1.tof as XML: " + (lint.stdout + lint.stderr).strip())

    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, last_line="peer: stopped")
