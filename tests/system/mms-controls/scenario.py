# Controls and setting groups of an MMS client through the module to the
# simulated main board with the sample device: Oper of a breaker, Oper of an
# enhanced-security control with its command termination, a control the
# main board refuses (the client gets LastApplError and
# object-access-denied), and a select of the other setting group. Runs once the MMS server is part of the module.
import os
import re
import signal
import subprocess


def mms(t, port, *args):
    """Runs the MMS client tool once; its standard output and exit code."""
    result = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", str(port)] + list(args),
                            capture_output=True, text=True, timeout=30)
    t.log("mmsclient %s -> %d\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout, result.returncode


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    # Port 102, or where the host moved it.
    port = 102
    for line in host.output():
        moved = re.search(r"host: port 102 of \S+ is moved to (\d+)", line)
        if moved:
            port = int(moved.group(1))

    # Oper of XCBR1.Pos (direct-with-normal-security): the main board
    # operates; no CommandTermination follows.
    out, code = mms(t, port, "control", "PR1PROT/XCBR1$CO$Pos", "bool:true")
    t.check(code == 0 and "XCBR1$CO$Pos$Oper: ok" in out, "the Oper was not accepted")
    board.expect("control: Operate PR1PROT/XCBR1.Pos ctlVal true", timeout=10)
    # Oper of GGIO2.SPCSO4 (direct-with-enhanced-security): the main board
    # operates and ends the command; the client sees the positive
    # CommandTermination.
    out, code = mms(t, port, "control", "PR1PROT/GGIO2$CO$SPCSO4", "bool:true")
    t.check(code == 0 and "GGIO2$CO$SPCSO4$Oper: ok" in out, "the enhanced-security Oper was not accepted")
    board.expect(["control: Operate PR1PROT/GGIO2.SPCSO4 ctlVal true",
                  "control: command termination for PR1PROT/GGIO2.SPCSO4"], timeout=10)
    t.check("report (variables):" in out, "no CommandTermination reached the client")

    # A refused control: LastApplError, then the failed write.
    board.send("refuse-next 9")
    out, code = mms(t, port, "control", "PR1PROT/XCBR1$CO$Pos", "bool:false")
    t.check(code == 1 and "data access error 3" in out, "the refused Oper did not fail with object-access-denied")
    t.check("PR1PROT/XCBR1$CO$Pos$Oper" in out, "no LastApplError named the control object")

    # The other setting group.
    out, code = mms(t, port, "write", "PR1PROT/LLN0$SP$SGCB$ActSG", "uint:2")
    t.check(code == 0 and ": ok" in out, "the setting group was not selected")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
