# Reports through the running module: the simulated main board with the
# sample device, daru-host with the module, and mmsclient. Once the first
# GI is complete a client enables the buffered block brcbEv02; a change of
# GGIO1.Ind1 at the main board arrives as a report; the client leaves, the main board changes the
# value again, and the same client address, enabling again, gets the entry
# made while it was away. The unbuffered urcbMx01 sends its integrity
# reports (IntgPd 5000) once enabled.
import os
import signal

BRCB = "PR1PROT/LLN0$BR$brcbEv02"
URCB = "PR1PROT/LLN0$RP$urcbMx01"


def run(t):
    if not t.have("mms"):
        t.log("no MMS server in this module: the scenario has nothing to show")
        return
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--port-move", "always",
                               "--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect("IEC8 First GI completed", timeout=90)

    def client(name, *args):
        argv = [t.tool("mmsclient"), "-a", t.module_address, "-p", "10102", "-b", t.module_address] + list(args)
        return t.start(name, argv)

    first = client("mmsclient-1", "report", BRCB, "6")
    first.expect(BRCB + " enabled", timeout=10)
    board.send("set PR1PROT/GGIO1.Ind1.stVal true")
    board.expect("value PR1PROT/GGIO1.Ind1", timeout=5)
    first.expect("report /RPT:", timeout=5)
    t.check(first.wait(15) == 0, "the first client failed")

    board.send("set PR1PROT/GGIO1.Ind1.stVal false")
    board.expect("value PR1PROT/GGIO1.Ind1", timeout=5)
    again = client("mmsclient-2", "report", BRCB, "4")
    again.expect(BRCB + " enabled", timeout=10)
    again.expect("report /RPT:", timeout=5)
    t.check(again.wait(15) == 0, "the second client failed")

    urcb = client("mmsclient-3", "report", URCB, "7")
    urcb.expect(URCB + " enabled", timeout=10)
    urcb.expect("report /RPT:", timeout=7)
    t.check(urcb.wait(15) == 0, "the URCB client failed")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
