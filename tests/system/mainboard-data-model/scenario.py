# The simulated main board's data model as a client of the module sees it:
# the process's values (FC ST, MX) are the board's and a client's write of
# one is refused, while the module's own writes of its objects are taken; a
# change of a value or of its quality sets the data object's t; a quality is
# set by the board's command as a word or by names and reported as a quality
# change; an enumeration without a value in the SCL starts at its first
# member; a sampled-value control block reads as its SCL configures it
# (read from the file with Python's XML reader), its OptFlds a bit string
# of 5 bits, and a client cannot enable it (the module publishes no
# sampled values), nor the log control block (it keeps no log).
import os
import re
import signal
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmssession import Client  # noqa: E402


def utc(text):
    m = re.match(r"utc:(\d+)\.(\d+)$", text or "")
    return float(m.group(1)) + float(m.group(2)) / 1e6 if m else None


def board_value(board, reference):
    board.send("show " + reference)
    end = board.expect(" data attributes", timeout=10)[0]
    lines = board.output()
    at = max(i for i, l in enumerate(lines) if l == end)
    for line in lines[:at]:
        m = re.search(r"  %s \[\w+\] \S+ = (\S*)  path " % re.escape(reference), line)
        if m:
            return m.group(1)
    return None


def sampled_value_blocks(scl, ied, ap):
    """(MMS reference, value as mmsclient prints it) of every sampled-value
    control block of the IED, from the SCL file: edition 2 (2007), so bit 1
    of OptFlds (sample-synchronized in edition 1) stays reserved."""
    ns = {"s": "http://www.iec.ch/61850/2003/SCL"}
    root = ET.parse(scl).getroot()
    blocks = []
    for ld in root.find("s:IED[@name='%s']" % ied, ns).iter("{%s}LDevice" % ns["s"]):
        domain = ied + ld.get("inst")
        for svc in ld.findall("s:LN0/s:SampledValueControl", ns):
            name = svc.get("name")
            opts = svc.find("s:SmvOpts", ns)
            bits = 0
            for i, attr in enumerate(["refreshTime", None, "sampleRate", "dataSet", "security"]):
                if attr and opts is not None and opts.get(attr) == "true":
                    bits |= 0x80 >> i
            smv = root.find("s:Communication/s:SubNetwork/s:ConnectedAP[@iedName='%s'][@apName='%s']"
                            "/s:SMV[@ldInst='%s'][@cbName='%s']" % (ied, ap, ld.get("inst"), name), ns)
            param = {p.get("type"): p.text for p in smv.findall("s:Address/s:P", ns)}
            unicast = svc.get("multicast") == "false"
            value = "{false, %s\"%s\", \"%s/LLN0$%s\", %s, %s, bits(5):%02X, %d, {0x%s, %d, %d, %d}, %s}" % (
                "false, " if unicast else "", svc.get("smvID"), domain, svc.get("datSet"), svc.get("confRev", "0"),
                svc.get("smpRate"), bits, ["SmpPerPeriod", "SmpPerSec", "SecPerSmp"].index(svc.get("smpMod", "SmpPerPeriod")),
                param["MAC-Address"].replace("-", "").upper(), int(param["VLAN-PRIORITY"]),
                int(param["VLAN-ID"], 16), int(param["APPID"], 16), svc.get("nofASDU", "0"))
            blocks.append(("%s/LLN0$%s$%s" % (domain, "US" if unicast else "MS", name), value))
    return blocks


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    a = Client(t, "client")

    # The module's own writes of FC ST (Beh, Mod, Health of its objects) are
    # taken under its own sessions.
    t.check(any(re.search(r"value \S+ \[ST\] = .*\(written by the module", l) for l in board.output()),
            "the board took none of the module's own FC ST writes")

    # A client's write of FC ST or MX is refused; the board's values stay.
    for reference, mms, value in (("PR1PROT/XCBR1.Pos.stVal", "PR1PROT/XCBR1$ST$Pos$stVal", "bits:2:80"),
                                  ("PR1PROT/GGIO1.Ind1.q", "PR1PROT/GGIO1$ST$Ind1$q", "bits:13:4000"),
                                  ("PR1MEAS/MMXU1.TotW.mag.f", "PR1MEAS/MMXU1$MX$TotW$mag$f", "float:77.5")):
        before = board_value(board, reference)
        a.failed("write %s %s" % (mms, value), "a client's write of " + reference)
        t.check(board_value(board, reference) == before, "a client's write changed the board's " + reference)
        t.check(not any(reference in l and "written by the module" in l for l in board.output()),
                "the board took a client's write of " + reference)

    # A value change moves its data object's t (set, then a ramp).
    first = utc(a.read("PR1PROT/XCBR1$ST$Pos$t"))
    t.check(first is not None, "XCBR1.Pos.t does not read as a time")
    begun = time.time()
    board.send("set PR1PROT/XCBR1.Pos off")
    t.check(a.read_until("PR1PROT/XCBR1$ST$Pos$stVal", "bits(2):40") == "bits(2):40", "the set did not arrive")
    moved = utc(a.read("PR1PROT/XCBR1$ST$Pos$t"))
    t.check(moved is not None and moved > first and moved >= int(begun) - 1,
            "XCBR1.Pos.t did not move with stVal: %s then %s" % (first, moved))
    board.send("ramp PR1MEAS/MMXU1.TotW 100 10 300")
    board.expect("= 110.000 (driven", timeout=10)
    t1 = utc(a.read("PR1MEAS/MMXU1$MX$TotW$t"))
    board.expect("= 130.000 (driven", timeout=10)
    deadline = time.monotonic() + 10
    t2 = t1
    while t2 == t1 and time.monotonic() < deadline:
        a.run("wait 200")
        t2 = utc(a.read("PR1MEAS/MMXU1$MX$TotW$t"))
    board.send("stop all")
    t.check(t1 is not None and t2 is not None and t2 > t1, "TotW.t did not move with the ramp: %s, %s" % (t1, t2))

    # Quality by names (and as a word), reported as a quality change: an
    # enabled BRCB with the reason code in its reports carries qchg.
    rcb = t.start("report client", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                    "report", "PR1PROT/LLN0$BR$brcbEv02", "20"])
    rcb.expect("enabled, waiting", timeout=15)
    start = len(rcb.output())
    board.send("set PR1PROT/GGIO1.Ind1.q invalid+test")
    board.expect("value PR1PROT/GGIO1.Ind1.q [ST] = 4010 (set", timeout=5)
    t.check(a.read_until("PR1PROT/GGIO1$ST$Ind1$q", "bits(13):4010") == "bits(13):4010",
            "the quality set by names did not reach the client")
    # The report with the new quality gives quality-change as its reason
    # (bit 2 of ReasonCode; data-change, bit 1, would be 40).
    deadline = time.monotonic() + 10
    got = []
    while not got and time.monotonic() < deadline:
        got = [l for l in rcb.output()[start:] if "bits(13):4010" in l]
        if not got:
            a.run("wait 200")
    t.check(got and re.search(r"bits\([67]\):20\s*$", got[0]), "no report of the quality as a quality change: %s" % got)
    board.send("set PR1PROT/GGIO1.Ind1.q 0000")
    t.check(a.read_until("PR1PROT/GGIO1$ST$Ind1$q", "bits(13):0000") == "bits(13):0000",
            "the quality set as a word did not reach the client")
    rcb.stop()

    # Enumerations without a value start at their first member (E_Beh: on = 1).
    t.check(a.read("PR1PROT/LPHD1$ST$PhyHealth$stVal") == "1", "LPHD1.PhyHealth does not start at its first member")
    t.check(board_value(board, "PR1PROT/LPHD1.PhyHealth.stVal") == "on", "the board's PhyHealth is not on")

    # The sample's sampled-value control block, attribute by attribute as
    # its SCL gives them; SvEna cannot be set.
    blocks = sampled_value_blocks(os.path.join(t.tool("source"), "examples", "relay.scd"), "PR1", "F")
    t.check(blocks, "the sample has no sampled-value control block")
    for reference, value in blocks:
        got = a.read(reference)
        t.check(got == value, "%s reads %s, the SCL gives %s" % (reference, got, value))
        t.check(a.read(reference + "$OptFlds").startswith("bits(5):"), "OptFlds of %s is no 5-bit string" % reference)
        t.check(a.failed("write %s$SvEna bool:true" % reference, "enabling " + reference) == 3,
                "enabling %s was not refused with object-access-denied" % reference)
        t.check(a.read(reference + "$SvEna") == "false", "SvEna of %s does not read false" % reference)

    # The sample's log control block: the module keeps no log of it, so
    # LogEna stays false, and a client's write of it is refused as the
    # SvEna write is.
    lcb = "PR1PROT/LLN0$LG$lcbEv"
    t.check(a.read(lcb + "$LogEna") == "false", "LogEna of %s does not read false" % lcb)
    t.check(a.failed("write %s$LogEna bool:true" % lcb, "enabling " + lcb) == 3,
            "enabling %s was not refused with object-access-denied" % lcb)
    t.check(a.read(lcb + "$LogEna") == "false", "LogEna of %s does not read false after the write" % lcb)

    a.proc.send("quit")
    t.wait_clean_exit(a.proc, timeout=10)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
