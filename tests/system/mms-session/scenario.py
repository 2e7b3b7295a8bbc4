# A client's first session with the module's MMS server: the module starts
# against the simulated main board with the sample device, becomes ready
# with its IEC 61850-8-1 application, listens, and the kit's client
# associates, identifies the server, browses every logical device and
# logical node (checked against the sample device's SCL file) and reads a
# measured value. The exchange is captured on lo and tshark must decode it
# without a malformed packet or an expert warning or error.
# Also prints the time from daru-host's start to "[Base] Module ready.".
import os
import signal
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmscapture import Capture, tshark, MARKED_FRAMES  # noqa: E402

SCL = "{http://www.iec.ch/61850/2003/SCL}"
MEASURED = "PR1MEAS/MMXU1$MX$TotW"


def sample_model(path, ied_name):
    """{domain: set of logical-node names} of one IED of the SCL file, named
    as MMS names them: IED name + LDevice inst, LLN0 and prefix + lnClass +
    inst."""
    ied = next(i for i in ET.parse(path).getroot().iter(SCL + "IED") if i.get("name") == ied_name)
    model = {}
    for ld in ied.iter(SCL + "LDevice"):
        nodes = set()
        for ln in ld:
            if ln.tag == SCL + "LN0":
                nodes.add("LLN0")
            elif ln.tag == SCL + "LN":
                nodes.add(ln.get("prefix", "") + ln.get("lnClass") + ln.get("inst", ""))
        model[ied_name + ld.get("inst")] = nodes
    return model


def browsed(lines):
    """{domain: set of logical-node names} from the probe's session lines."""
    model = {}
    for line in lines:
        if line.startswith("domain "):
            model.setdefault(line.split(" ", 1)[1], set())
        elif line.startswith("variable "):
            domain, name = line.split(" ", 1)[1].split("/", 1)
            if "$" not in name:
                model.setdefault(domain, set()).add(name)
    return model


def run(t):
    board = t.start_sample_mainboard()
    ied = [l for l in board.output() if l.startswith("mainboard-sim: IED ")][0].split()[2].rstrip(",")

    begun = time.monotonic()
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect(t.expected(), timeout=60)
    ready = time.monotonic() - begun
    t.log("time from daru-host start to '[Base] Module ready.': %.2f s (goal under 2 s)" % ready)
    host.expect_anywhere(["IEC8 First GI completed", "IEC8 Signalize Health state to ComBase"], timeout=5)
    board.expect("MODULERDY", timeout=30)

    port = t.mms_port()
    cap = Capture(t, t.module_address, port, "mms-session")
    probe = t.start("probe", [t.tool("probe"), "-a", t.module_address, "-p", str(port), "session", MEASURED])
    status = probe.wait(30)
    cap.stop("Release-Response")
    lines = probe.output()
    t.check(status == 0, "the session failed: %s" % (lines[-1] if lines else "no output"))
    t.log("first association after readiness: %s" % [l for l in lines if l.startswith("associated in ")][0])

    t.check("identify: vendor=ORVANTA model=DARU-CM revision=1.0" in lines,
            "Identify answered %s" % [l for l in lines if l.startswith("identify")])
    expected = sample_model(os.path.join(t.tool("source"), "examples", "relay.scd"), ied)
    seen = browsed(lines)
    t.check(sorted(seen) == sorted(expected), "domains %s, the SCL has %s" % (sorted(seen), sorted(expected)))
    for domain, nodes in expected.items():
        t.check(seen[domain] == nodes, "%s: logical nodes %s, the SCL has %s" % (
            domain, sorted(seen[domain]), sorted(nodes)))
    read = [l for l in lines if l.startswith("read %s = " % MEASURED)]
    t.check(len(read) == 1 and read[0].split(" = ", 1)[1].startswith("{"),
            "no structured value of %s: %s" % (MEASURED, read))

    if cap.proc is None:
        t.log("no dumpcap or tshark here: the capture was not checked")
    else:
        marks = tshark(cap.file, port, "-Y", MARKED_FRAMES)
        t.check(marks.strip() == "", "tshark marks in the capture:\n" + marks)
        rows = [r.split("\t") for r in tshark(cap.file, port, "-Y", "mms || acse", "-T", "fields",
                                                 "-e", "mms.confirmedServiceRequest",
                                                 "-e", "mms.confirmedServiceResponse", "-e", "_ws.col.Info")
                .splitlines()]
        requests = {r[0] for r in rows if r[0]}
        answers = {r[1] for r in rows if len(r) > 1 and r[1]}
        for number, service in ((2, "identify"), (1, "getNameList"), (4, "read")):
            t.check(str(number) in requests and str(number) in answers,
                    "tshark sees no %s request and response in the capture" % service)
        info = " ".join(r[-1] for r in rows)
        for pdu in ("initiate-RequestPDU", "initiate-ResponsePDU", "conclude-ResponsePDU", "Release-Response"):
            t.check(pdu in info, "tshark sees no %s in the capture" % pdu)

    # A value changed at the main board is what the client reads next.
    board.send("set PR1MEAS/MMXU1.TotW 1250.5")
    board.expect("value PR1MEAS/MMXU1.TotW.mag.f [MX] = 1250.5", timeout=5)
    deadline = time.monotonic() + 10
    attempt = 0
    while True:
        attempt += 1
        reader = t.start("read-%d" % attempt, [t.tool("probe"), "-a", t.module_address, "-p", str(port),
                                               "session", MEASURED])
        t.check(reader.wait(30) == 0, "the read after the change failed")
        value = [l for l in reader.output() if l.startswith("read %s = " % MEASURED)]
        if value and "1250.5" in value[0]:
            break
        t.check(time.monotonic() < deadline, "the read never showed the main board's 1250.5: %s" % value)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
