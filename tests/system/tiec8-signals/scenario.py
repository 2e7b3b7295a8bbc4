# Diagnostic signals to "tIEC8" through daru-host's console ("signal TASK N")
# against the simulated main board with the sample device: the trace level
# (48-51) switches the report engine's trace at once, the report counters
# are shown (52) and reset (53), the transport and kit counters (54) and the
# connection slots (55) show a held association, the file-transfer trace
# (56) switches the file service's traces, and 57-63 only say they came.
import signal

URCB = "PR1PROT/LLN0$RP$urcbMx01"


def run(t):
    if not t.have("mms"):
        t.log("no MMS server in this module: the scenario has nothing to show")
        return
    board, host = t.start_sample_module()

    def send(n, *lines):
        host.send("signal tIEC8 %d" % n)
        host.expect(["tIEC8: Signal # %d received. " % n] + list(lines), timeout=10)

    def mmsclient(name, *args):
        argv = [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                "-b", t.module_address] + list(args)
        p = t.start(name, argv)
        t.check(p.wait(30) == 0, name + " failed")
        return p

    # Report counters: the six internal reports' GIs have been counted.
    send(52, "Rp_Status:  ", "Rp_Config:  ", "Rp_Meas:    ", "Rp_Setting: ", "Rp_Service: ", "Rp_Desc:    ")
    # A report of the module's own start-up values may still come between
    # the reset and the next listing: a few tries find a quiet moment.
    for attempt in range(5):
        send(53, "Report counter resettet.")
        send(52)
        counts = host.expect(["Rp_Status:  ", "Rp_Config:  ", "Rp_Meas:    ", "Rp_Setting: ", "Rp_Service: ",
                              "Rp_Desc:    "], timeout=10)
        if all(line.split(":")[1].strip() == "0" for line in counts):
            break
    t.check(all(line.split(":")[1].strip() == "0" for line in counts), "counters not reset: %s" % counts)

    # A held association in the kit's counters and the connection slots.
    probe = t.start("probe hold", [t.tool("probe"), "-a", t.module_address, "-p", str(t.mms_port()), "hold"])
    probe.expect("associated", timeout=20)
    send(54, "Tp0InUse:        1", "callingConn:     0", "calledConn:      1", "serverGetVarAttr: ", "serverUstatus:   0")
    send(55, "Connection 0 in use with ip 127.", "Connection 1 not use")
    probe.send("release")
    probe.expect("released", timeout=10)

    # Trace level 1: the report engine's timer traces appear; back at 0 they do not.
    send(49, "IEC8 Trace Level set to 1 ")
    mmsclient("mmsclient-1", "report", URCB, "7")
    host.expect("TimCallBk: Integrity Timer expired for", timeout=10)
    send(48, "IEC8 Trace Level set to 0 ")
    mark = len(host.output())
    mmsclient("mmsclient-2", "report", URCB, "7")
    later = host.output()[mark:]
    t.check(not any("TimCallBk:" in line for line in later), "report trace printed at level 0")

    # File-transfer trace: the directory indication is traced while it is on.
    send(56, "File-Transfer Trace enabled")
    mmsclient("mmsclient-3", "dir", "/COMTRADE/")
    host.expect("INFO (MMS_FILETRANSFER) - FileDirectory Indication received: /COMTRADE/ for session", timeout=10)
    send(56, "File-Transfer Trace disabled")
    mark = len(host.output())
    mmsclient("mmsclient-4", "dir", "/COMTRADE/")
    t.check(not any("FileDirectory Indication" in line for line in host.output()[mark:]),
            "file-transfer trace printed while off")

    # Above 56 only the line that says it came; a task that does not exist.
    send(60)
    host.send("signal tNoSuch 50")
    host.expect("host: no signal 50 for task 'tNoSuch'", timeout=5)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
