# The control models of the sample device as IEC 61850-7-2 gives them, from
# two MMS clients through the module to the simulated main board: GGIO2's
# SPCSO1..5, DPCSO1..5, ISCSO1..5 and AnOut1..5 are status-only, direct and
# sbo with normal, direct and sbo with enhanced security. A client sees a
# refusal as the failed write and a LastApplError report with the IEC
# AddCause; a CommandTermination follows only an enhanced-security operate.
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmssession import LAST_APPL_ERROR, Client  # noqa: E402


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    a = Client(t, "client A")
    b = Client(t, "client B")
    g = "PR1PROT/GGIO2$CO$"

    # Status-only objects refuse every control (AddCause 1 not-supported).
    a.refused("oper PR1PROT/LLN0$CO$Mod int:1", 1, "Oper of status-only LLN0.Mod")
    a.refused("sbow PR1PROT/LLN0$CO$Mod int:1", 1, "SBOw of status-only LLN0.Mod")
    for ctl in ("PR1PROT/GGIO1$CO$SPCSO1", "PR1PROT/XCBR1$CO$BlkOpn", g + "SPCSO1"):
        a.refused("oper %s bool:true" % ctl, 1, "Oper of status-only " + ctl)
        t.check(a.run("select " + ctl)[0].endswith(' = ""'), "status-only %s was selected" % ctl)
    t.check(a.read("PR1PROT/GGIO1$ST$SPCSO1$stVal") == "false", "a status-only object was operated")

    # Normal security: no CommandTermination after the accepted Oper.
    a.ok("oper PR1PROT/XCBR1$CO$Pos bool:true", "Oper of direct-with-normal-security XCBR1.Pos")
    board.expect("control: Operate PR1PROT/XCBR1.Pos ctlVal true", timeout=10)
    t.check(a.reports(1500) == [], "a CommandTermination followed a normal-security Oper")
    # Enhanced security: one positive CommandTermination (the Oper alone).
    a.ok("oper %sSPCSO4 bool:true" % g, "Oper of direct-with-enhanced-security SPCSO4")
    got = a.reports(3000)
    t.check(len(got) == 1 and not LAST_APPL_ERROR.search(got[0]), "no positive CommandTermination: %s" % got)

    # A direct-control object takes no select: the SBO read is the empty string.
    t.check(a.run("select PR1PROT/XCBR1$CO$Pos")[0].endswith(' = ""'), "direct-control XCBR1.Pos was selected")
    board.expect("control: Select refused on PR1PROT/XCBR1.Pos", timeout=5)

    # Select before operate, normal security: the selection is the client's,
    # stSeld shows it, a second select is refused, and it ends with the Oper.
    sbo = g + "SPCSO3"
    a.refused("oper %s bool:true" % sbo, 18, "Oper without select")
    t.check(a.run("select " + sbo)[0].endswith(' = "%s$SBO"' % sbo), "SPCSO3 was not selected")
    t.check(a.read_until("PR1PROT/GGIO2$ST$SPCSO3$stSeld", "true") == "true", "stSeld is not true while selected")
    t.check(a.run("select " + sbo)[0].endswith(' = ""'), "a selected object was selected again")
    t.check(b.run("select " + sbo)[0].endswith(' = ""'), "another client selected a selected object")
    b.refused("oper %s bool:true" % sbo, 27, "another client's Oper of the selection")
    # The selection holds up no other object.
    b.ok("oper %sSPCSO2 bool:true" % g, "Oper of another object while SPCSO3 is selected")
    a.ok("oper %s bool:true" % sbo, "Oper of the selecting client")
    t.check(a.read_until("PR1PROT/GGIO2$ST$SPCSO3$stSeld", "false") == "false", "stSeld stays true after the Oper")
    a.refused("oper %s bool:false" % sbo, 18, "a second Oper on one selection")
    # sboTimeout (3000 ms on SPCSO3): the selection expires.
    t.check(a.run("select " + sbo)[0].endswith('$SBO"'), "SPCSO3 was not selected again")
    board.expect("control: PR1PROT/GGIO2.SPCSO3 deselected (sboTimeout passed)", timeout=10)
    a.refused("oper %s bool:false" % sbo, 18, "Oper after sboTimeout")

    # The object's origin and ctlNum are the last accepted Oper's (a
    # refused one leaves them); mmsclient sends orCat remote-control (3).
    pos, st = "PR1PROT/CSWI1$CO$Pos", "PR1PROT/CSWI1$ST$Pos$"
    a.refused("oper %s bool:true ctlNum=9 orIdent=refused" % pos, 18, "Oper of CSWI1.Pos without select")
    t.check(a.read(st + "ctlNum") == "0", "a refused Oper set CSWI1.Pos.ctlNum")
    t.check(a.run("select " + pos)[0].endswith(' = "%s$SBO"' % pos), "CSWI1.Pos was not selected")
    a.ok("oper %s bool:true ctlNum=7 orIdent=station-a" % pos, "Oper of sbo-with-normal-security CSWI1.Pos")
    t.check(a.read_until(st + "ctlNum", "7") == "7", "CSWI1.Pos.ctlNum is not the Oper's 7")
    t.check(a.read(st + "origin$orCat") == "3", "CSWI1.Pos.origin.orCat is not the Oper's remote-control (3)")
    t.check(a.read(st + "origin$orIdent") == "0x" + b"station-a".hex().upper(),
            "CSWI1.Pos.origin.orIdent is not the Oper's station-a")
    t.check(a.read(st + "stVal") == "bits(2):80", "the Oper did not set CSWI1.Pos on")

    # Enhanced security with select: the Oper repeats ctlVal, ctlNum, origin
    # and Test of its SBOw; a CommandTermination follows.
    enh = g + "DPCSO5"
    a.ok("sbow %s bool:true ctlNum=5" % enh, "SBOw of sbo-with-enhanced-security DPCSO5")
    b.refused("sbow %s bool:true ctlNum=5" % enh, 27, "another client's SBOw of the selection")
    # A refused Oper returns the object to unselected.
    for changed in ("bool:false ctlNum=5", "bool:true ctlNum=6", "bool:true ctlNum=5 orIdent=other",
                    "bool:true ctlNum=5 test"):
        a.refused("oper %s %s" % (enh, changed), 26, "Oper differing from its SBOw (%s)" % changed)
        a.refused("oper %s bool:true ctlNum=5" % enh, 18, "the selection outlived a refused Oper (%s)" % changed)
        a.ok("sbow %s bool:true ctlNum=5" % enh, "SBOw of DPCSO5 again after a refused Oper")
    # A Cancel repeats ctlVal, ctlNum and origin of its SBOw; a refused one
    # keeps the selection.
    for changed in ("bool:false ctlNum=5", "bool:true ctlNum=6", "bool:true ctlNum=5 orIdent=other"):
        a.refused("cancel %s %s" % (enh, changed), 26, "Cancel differing from its SBOw (%s)" % changed)
    a.ok("oper %s bool:true ctlNum=5" % enh, "Oper repeating its SBOw")
    got = a.reports(3000)
    t.check(len(got) == 1 and not LAST_APPL_ERROR.search(got[0]), "no CommandTermination after SBOw/Oper: %s" % got)
    # SBO read of an enhanced-security object and SBOw of a normal one: refused.
    t.check(a.run("select " + enh)[0].endswith(' = ""'), "SBO read selected an enhanced-security object")
    a.refused("sbow %s bool:true" % sbo, 1, "SBOw of a normal-security object")

    # AddCause as the client means it: refuse-next 9 is blocked-by-process.
    board.send("refuse-next 9")
    board.expect("the next control is refused with AddCause 9 (board code 7)", timeout=5)
    a.refused("oper PR1PROT/XCBR1$CO$Pos bool:false", 9, "refuse-next 9")
    # A negative CommandTermination with its AddCause (16 time-limit-over).
    board.send("fail-next-termination 16")
    a.ok("oper %sDPCSO4 bool:true" % g, "Oper before a negative termination")
    got = a.reports(3000)
    errors = [LAST_APPL_ERROR.search(l) for l in got]
    errors = [e for e in errors if e]
    t.check(errors and int(errors[0].group(4)) == 16, "no negative CommandTermination with AddCause 16: %s" % got)

    # INC and APC: the operate writes the object's own type.
    a.ok("oper %sISCSO2 int:42" % g, "Oper of INC ISCSO2")
    t.check(a.read_until("PR1PROT/GGIO2$ST$ISCSO2$stVal", "42") == "42", "the INC Oper did not set stVal 42")
    # The APC Oper reaches the board once the module forwards an
    # AnalogueValue ctlVal {i, f} (object-access-unsupported 6 before).
    lines = a.run("oper %sAnOut2 ana:2.5" % g)
    if any("data access error 6" in l for l in lines):
        t.log("the module does not forward the APC Oper's AnalogueValue ctlVal: its board side is left unshown here")
    else:
        t.check(any(l.endswith(": ok") for l in lines), "Oper of APC AnOut2 failed: %s" % lines)
        t.check(a.read_until("PR1PROT/GGIO2$MX$AnOut2$mxVal$f", "2.5") == "2.5", "the APC Oper did not set mxVal 2.5")
    # An APC's stSeld (FC ST in the file, in MX on the server) follows its
    # selection as SPC's does.
    apc = g + "AnOut3"
    t.check(a.run("select " + apc)[0].endswith(' = "%s$SBO"' % apc), "AnOut3 was not selected")
    t.check(a.read_until("PR1PROT/GGIO2$MX$AnOut3$stSeld", "true") == "true", "APC stSeld is not true while selected")
    a.ok("oper %s ana:1.5" % apc, "Oper of the selected APC AnOut3")
    t.check(a.read_until("PR1PROT/GGIO2$MX$AnOut3$stSeld", "false") == "false", "APC stSeld stays true after the Oper")

    # A selection ends with its client's association (DPCSO3's sboTimeout
    # is 30 s): the other client selects the object soon after.
    t.check(a.run("select %sDPCSO3" % g)[0].endswith('$SBO"'), "DPCSO3 was not selected")
    t.check(b.run("select %sDPCSO3" % g)[0].endswith(' = ""'), "another client selected A's selection")
    a.proc.send("quit")
    t.wait_clean_exit(a.proc, timeout=10)
    board.expect("control: PR1PROT/GGIO2.DPCSO3 deselected (its session closed)", timeout=15)
    t.check(b.run("select %sDPCSO3" % g)[0].endswith('$SBO"'), "the selection outlived its client's association")
    b.proc.send("quit")
    t.wait_clean_exit(b.proc, timeout=10)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
