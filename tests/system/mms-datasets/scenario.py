# Data sets and buffered reports as an independent IEC 61850 client checks
# them, through the module against the simulated main board with the sample
# device:
# - the data set of standard attributes (origin, ctlNum, instMag, range)
#   reads and its report control block is served;
# - a data set a report control block is bound to cannot be deleted
#   (object-access-denied), neither while the block is enabled nor after its
#   client left; once the block is bound to no data set it can be;
# - entries a buffered block builds in a burst of changes while its client
#   is away each get their own EntryID, and a resync from an id inside the
#   burst resends from the entry after it.
import os
import re
import signal
import subprocess

URCB = "PR1PROT/LLN0$RP$urcbMx02"
BRCB = "PR1PROT/LLN0$BR$brcbEv02"
DS = "PR1PROT/LLN0$DSX"
BURST = 16


def entry_ids(lines):
    """The EntryID (the only 8-byte octet string) of each report line."""
    ids = []
    for l in lines:
        if l.startswith("report /RPT:"):
            m = re.search(r"\b0x([0-9A-F]{16})\b", l)
            if m:
                ids.append(m.group(1))
    return ids


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    port = t.mms_port()

    def argv(*args):
        return [t.tool("mmsclient"), "-a", t.module_address, "-p", str(port), "-b", t.module_address] + list(args)

    def mms(*args):
        r = subprocess.run(argv(*args), capture_output=True, text=True, timeout=30)
        t.log("mmsclient %s -> %d\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
        return r.stdout, r.returncode

    # The sample's data set of standard attributes (origin, ctlNum, instMag,
    # range) is built, reads, and its report control block is served; its
    # histogram reads with the length of its count.
    out, code = mms("readset", "PR1PROT/LLN0$DS_Std")
    t.check(code == 0 and "PR1PROT/LLN0$DS_Std[3] = " in out, "DS_Std does not read")
    out, code = mms("read", "PR1PROT/LLN0$RP$urcbStd01")
    t.check(code == 0 and "PR1PROT/LLN0$DS_Std" in out, "urcbStd01 does not read")
    out, code = mms("read", "PR1MEAS/GGIO1$ST$Hst1$hstVal")
    t.check(code == 0 and out.count(",") == 15, "the histogram does not read with 16 elements")

    # A data set in use stays.
    out, code = mms("define", DS, "PR1PROT/GGIO1$ST$Ind1")
    t.check(code == 0, "the data set was not defined")
    client = t.start("mmsclient-urcb", argv("report", URCB, "8", "Resv=bool:true", "DatSet=str:" + DS))
    client.expect(URCB + " enabled", timeout=10)
    t.check(not any("data access error" in l for l in client.output()), "the block did not take the data set")
    board.send("set PR1PROT/GGIO1.Ind1.stVal true")
    client.expect("report /RPT:", timeout=5)
    out, code = mms("delete", DS)
    t.check(code == 1 and re.search(r"service error class 7 code 3\b", out),
            "the data set of an enabled block was deleted")
    out, code = mms("readset", DS)
    t.check(code == 0 and DS + "[0] = {" in out, "the data set is gone")
    t.check(client.wait(15) == 0, "the report client failed")
    out, code = mms("delete", DS)
    t.check(code == 1 and "code 3" in out, "the data set of a bound block was deleted")
    out, code = mms("report", URCB, "0", "Resv=bool:true", "DatSet=str:")
    t.check("DatSet: data access error" not in out, "the block did not let go of the data set")
    out, code = mms("delete", DS)
    t.check(code == 0 and "deleted 1" in out, "the data set no block uses was not deleted")

    # A burst of changes while the BRCB's client is away (BufTm 0: one entry
    # per change).
    first = t.start("mmsclient-brcb-1", argv("report", BRCB, "1", "BufTm=uint:0"))
    first.expect(BRCB + " enabled", timeout=10)
    t.check(first.wait(10) == 0, "the first BRCB client failed")
    mark = len([l for l in board.output() if l.startswith("mainboard-sim: value PR1PROT/GGIO1.Ind1.stVal")])
    for n in range(BURST):
        board.send("set PR1PROT/GGIO1.Ind1.stVal %s" % ("false" if n % 2 == 0 else "true"))
    for _ in range(BURST):
        board.expect("value PR1PROT/GGIO1.Ind1.stVal", timeout=5)
    back = t.start("mmsclient-brcb-2", argv("report", BRCB, str(BURST // 2 + 6)))
    back.expect(BRCB + " enabled", timeout=10)
    t.check(back.wait(BURST + 20) == 0, "the returning BRCB client failed")
    ids = entry_ids(back.output())
    t.log("EntryIDs: %s" % " ".join(ids))
    t.check(len(ids) >= BURST, "%d reports came back for %d changes" % (len(ids), BURST))
    t.check(len(set(ids)) == len(ids), "EntryIDs repeat: %s" % " ".join(ids))

    # A resync after an entry inside the burst resends from the one after it.
    at = len(ids) - BURST + 5
    again = t.start("mmsclient-brcb-3", argv("report", BRCB, "4", "EntryID=ostr:" + ids[at]))
    again.expect(BRCB + " enabled", timeout=10)
    t.check(again.wait(20) == 0, "the resyncing BRCB client failed")
    resent = entry_ids(again.output())
    t.check(resent[:3] == ids[at + 1:at + 4], "the resync after %s resent %s" % (ids[at], " ".join(resent)))

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
