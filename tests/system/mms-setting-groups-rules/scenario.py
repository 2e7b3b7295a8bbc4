# The setting-group services of the sample device (PR1PROT/LLN0 SGCB, two
# groups; PTOC1.OpDlTmms.setVal of FC SG) from two MMS clients through the
# module to the simulated main board, as a relay's main board answers them:
# a write of FC SG is refused, the edit belongs to the client that selected
# it and ends with its association, and CnfEdit false confirms nothing.
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmssession import Client  # noqa: E402

SGCB = "PR1PROT/LLN0$SP$SGCB"
SE = "PR1PROT/PTOC1$SE$OpDlTmms$setVal"
SG = "PR1PROT/PTOC1$SG$OpDlTmms$setVal"


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    a = Client(t, "client A")
    b = Client(t, "client B")

    # FC SG is not written, neither outside nor during an edit
    # (object-access-denied); the board keeps its value.
    before = a.read(SG)
    t.check(a.failed("write %s int:123" % SG, "write of FC SG outside an edit") == 3,
            "a write of FC SG was not refused with object-access-denied")
    a.ok("write %s$EditSG uint:2" % SGCB, "SelectEditSG 2")
    t.check(a.failed("write %s int:123" % SG, "write of FC SG during an edit") == 3,
            "a write of FC SG during an edit was not refused with object-access-denied")
    board.expect("SetSGValues of FC SG refused", timeout=5)
    t.check(a.read(SG) == before, "the active group's value changed by a write of FC SG")

    # The edit is A's: B neither takes it over nor writes into it nor ends it.
    b.failed("write %s$EditSG uint:1" % SGCB, "another client's SelectEditSG")
    board.expect("SelectEditSG of PR1PROT refused: the edit is another client's", timeout=5)
    a.ok("write %s int:321" % SE, "write of FC SE into the edit")
    b.failed("write %s int:999" % SE, "another client's write into the edit")
    b.failed("write %s$CnfEdit bool:true" % SGCB, "another client's ConfirmEditSGValues")
    board.expect("ConfirmEditSGValues of PR1PROT refused: the edit is another client's", timeout=5)
    t.check(a.read(SE) == "321", "the edit does not hold A's value")

    # CnfEdit false confirms nothing; true confirms A's edit, after which B
    # may edit.
    a.ok("write %s$CnfEdit bool:false" % SGCB, "CnfEdit false")
    a.ok("write %s$CnfEdit bool:true" % SGCB, "CnfEdit true")
    confirmed = board.expect("acsi: setting group 2 of PR1PROT confirmed", timeout=5)[0]
    lines = board.output()
    at = lines.index(confirmed)
    t.check(sum("setting group 2 of PR1PROT confirmed" in l for l in lines[:at + 1]) == 1,
            "CnfEdit false confirmed the edit")
    b.ok("write %s$EditSG uint:1" % SGCB, "SelectEditSG of B after A's edit ended")
    b.ok("write %s$EditSG uint:0" % SGCB, "CancelEditSG of B")

    # An edit ends with its client's association: EditSG reads 0 afterwards.
    b.ok("write %s$EditSG uint:2" % SGCB, "SelectEditSG of B before it closes")
    t.check(a.read(SGCB + "$EditSG") == "2", "EditSG does not show B's edit")
    b.proc.send("quit")
    t.wait_clean_exit(b.proc, timeout=10)
    t.check(a.read_until(SGCB + "$EditSG", "0") == "0", "EditSG still reads the group of a client that closed")

    a.proc.send("quit")
    t.wait_clean_exit(a.proc, timeout=10)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
