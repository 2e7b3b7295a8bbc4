# Values and writes as an independent IEC 61850 client checks them, through
# the module against the simulated main board with the sample relay and two
# more nodes (data/values/relay-values.scd: an analogue control and
# harmonics with three har elements):
# - the board says which of the file's IEDs it serves;
# - the logical device whose LLN0 is not the module's own object reads Mod,
#   Beh and Health as the main board holds them (on, on, ok), not 0;
# - NamPlt.vendor names the maker, a subQ alone reads as a 13-bit quality;
# - an edition 2 ORG's setSrcRef (FC SP) is served under SP;
# - every setting leaf the server lists reads, also those the file's types
#   lack (setMag.i of an AnalogueValue with f alone, ORG setSrcCB and
#   setTstRef), and an element and its component of the curve's crvPts;
# - a client's write of FC ST is refused with object-access-denied and
#   never reaches the main board; a forwarded write the main board refuses
#   leaves what clients read unchanged, one it takes is read back;
# - an APC is operated with its AnalogueValue as control value;
# - an index range of an array reads as an array of its elements, one
#   element by index as that element, a range past the end fails; tshark
#   decodes the exchange without a mark.
import os
import re
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmscapture import Capture, tshark, MARKED_FRAMES  # noqa: E402


def run(t):
    if not t.have("mms"):
        t.log("the MMS server is not built into the module: nothing to run")
        return
    source = t.tool("source")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl",
                                      os.path.join(source, "tests", "system", "data", "values", "relay-values.scd"),
                                      "--run-dir", t.run_dir, "--address", t.mainboard_address,
                                      "--module-address", t.module_address,
                                      "--records", os.path.join(source, "examples", "records")])
    board.expect("running;", timeout=30)
    # The file describes three IEDs and no --ied is given: the board says
    # which one it serves.
    t.check(any("the file describes 3 IEDs (PR1, BAY2, HMI): serving PR1, the first (--ied chooses another)" in l
                for l in board.output()), "the board does not say which IED it serves")
    host = t.start_host(extra=["--board-file", os.path.join(source, "examples", "host.cfg"), "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    port = t.mms_port()

    def mms(*args):
        r = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", str(port)] + list(args),
                           capture_output=True, text=True, timeout=30)
        t.log("mmsclient %s -> %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
        return r.stdout, r.returncode

    def reads(item, value):
        out, code = mms("read", item)
        t.check(code == 0 and ("%s = %s" % (item, value)) in out, "%s does not read %s: %s" % (item, value, out))

    # Own objects and values of the main board.
    for d in ["PR1PROT", "PR1MEAS"]:
        for o in ["Mod", "Beh", "Health"]:
            reads("%s/LLN0$ST$%s$stVal" % (d, o), "1")
    reads("PR1PROT/LLN0$DC$NamPlt$vendor", '"ORVANTA"')
    reads("PR1PROT/GGIO1$SV$Ind1$subQ", "bits(13):")
    out, code = mms("read", "PR1PROT/GGIO1$SP$InRef1$setSrcRef")
    t.check(code == 0 and "setSrcRef = " in out, "setSrcRef is not served under SP: %s" % out)
    out, code = mms("read", "PR1PROT/GGIO1$SG$InRef1")
    t.check(code != 0, "setSrcRef is still served under SG")
    for leaf in ["PR1PROT/PTOC1$SP$StrVal$setMag$i", "PR1PROT/GGIO1$SP$InRef1$setSrcCB",
                 "PR1PROT/GGIO1$SP$InRef1$setTstRef", "PR1PROT/PTOC1$SP$TmCrv$numPts"]:
        out, code = mms("read", leaf)
        t.check(code == 0 and (leaf + " = ") in out, "the listed leaf %s does not read: %s" % (leaf, out))
    reads("PR1PROT/PTOC1$SP$TmCrv$numPts", "3")
    curve = "PR1PROT/PTOC1$SP$TmCrv$crvPts"
    out, code = mms("element", curve, "2")
    t.check(code == 0 and re.search(r"crvPts\[2\] = \{", out), "a crvPts element did not read: %s" % out)
    out, code = mms("element", curve, "2", "yVal")
    t.check(code == 0 and re.search(r"crvPts\[2\]\.yVal = -?[0-9.]+", out),
            "a component of a crvPts element did not read as a number: %s" % out)

    # A status value is the relay's: the write is refused here.
    mark = len(board.output())
    out, code = mms("write", "PR1PROT/GGIO1$ST$Ind1$stVal", "bool:true")
    t.check(code == 1 and "data access error 3" in out, "the ST write was not refused with object-access-denied")
    reads("PR1PROT/GGIO1$ST$Ind1$stVal", "false")
    t.check(not any("GGIO1.Ind1" in l for l in board.output()[mark:]), "the ST write reached the main board")

    # A forwarded write the main board refuses changes nothing.
    board.send("fault refuse 1 1")
    board.expect("acsi: ok", timeout=5)
    model = "PR1PROT/GGIO1$CF$SPCSO1$ctlModel"
    reads(model, "0")
    out, code = mms("write", model, "int:1")
    t.check(code == 1, "the refused write was reported as a success")
    reads(model, "0")
    out, code = mms("write", model, "int:1")
    t.check(code == 0, "the write was not taken")
    board.expect("value PR1PROT/GGIO1.SPCSO1.ctlModel [CF] = 1", timeout=5)
    reads(model, "1")

    # An analogue control.
    out, code = mms("control", "PR1MEAS/GGIO2$CO$AnOut2", "av:0,12.5")
    t.check(code == 0 and "AnOut2$Oper: ok" in out, "the APC operate was not accepted")
    board.expect("control: Operate PR1MEAS/GGIO2.AnOut2 ctlVal 12.5", timeout=10)

    # Index ranges of the harmonics array (three elements); tshark decodes
    # the exchange without a mark.
    har = "PR1MEAS/MHAI1$MX$HA$har"
    cap = Capture(t, t.module_address, port, "mms-values-ranges")
    out, code = mms("range", har, "1", "2")
    t.check(code == 0 and re.search(r"har\[1\.\.2\] = \[\{.*\}, \{.*\}\]", out), "the index range did not read: %s" % out)
    out, code = mms("element", har, "2")
    t.check(code == 0 and re.search(r"har\[2\] = \{", out), "one element did not read: %s" % out)
    out, code = mms("range", har, "2", "2")
    t.check(code == 1 and "data access error 5" in out, "a range past the end did not fail with invalid-address")
    if cap.proc is None:
        t.log("no dumpcap or tshark here: the capture was not checked")
    else:
        # Three associations, each closed by both ends (the capture's own
        # summary does not decode the moved port as MMS).
        t.wait_until(lambda: sum("FIN" in line for line in cap.summary()) >= 6, 10,
                     "the capture never got the three closes", every=0.1)
        cap.proc.stop(signal.SIGINT, 10)
        marks = tshark(cap.file, port, "-Y", MARKED_FRAMES)
        t.check(marks.strip() == "", "tshark marks in the capture:\n" + marks)
        reads = tshark(cap.file, port, "-Y", "mms.confirmedServiceResponse == 4", "-T", "fields", "-e", "frame.number")
        t.check(len(reads.split()) >= 3, "tshark sees fewer than three read responses")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
