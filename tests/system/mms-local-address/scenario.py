# The MMS server's OSI address comes from the device's SCL: mainboard-sim
# writes the ConnectedAP's OSI-AP-Title, OSI-AE-Qualifier and selectors into
# ComObj, and the server answers with them. With the sample device a client
# reads the responding AP title, AE qualifier and selectors (mmsclient
# associate), each equal to the SCL's, and tshark decodes them in the CC, AC,
# CPA and AARE. With a copy of the sample that gives other selectors the
# server refuses a client with the usual ones at the layer whose selector is
# wrong (COTP DR reason 3, session RF reason 129, CPR reason 3) and serves
# one that names its own; tshark decodes the refusals without a mark.
import os
import signal
import socket
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmscapture import Capture, tshark, MARKED_FRAMES  # noqa: E402

SCL = "{http://www.iec.ch/61850/2003/SCL}"
OTHER = {"OSI-AP-Title": "1,3,9999,44", "OSI-AE-Qualifier": "44", "OSI-PSEL": "00000007", "OSI-SSEL": "0005",
         "OSI-TSEL": "0003"}


def scl_address(path):
    """The P elements of PR1's ConnectedAP F by type."""
    root = ET.parse(path).getroot()
    for cap in root.iter(SCL + "ConnectedAP"):
        if cap.get("iedName") == "PR1" and cap.get("apName") == "F":
            return {p.get("type"): p.text for p in cap.iter(SCL + "P")}
    return {}


def client(t, *args):
    """mmsclient's status and its lines (standard output and error)."""
    p = t.start("mmsclient " + " ".join(args), [t.tool("mmsclient"), "-a", t.module_address, "-p",
                                                str(t.mms_port())] + list(args))
    status = p.wait(20)
    return status, p.output() + p.errors


def responding(lines):
    return {line.split(": ", 1)[0][len("responding "):]: line.split(": ", 1)[1]
            for line in lines if line.startswith("responding ")}


def expected_responding(address):
    return {"AP title": address["OSI-AP-Title"], "AE qualifier": address["OSI-AE-Qualifier"],
            "PSEL": address["OSI-PSEL"], "SSEL": address["OSI-SSEL"], "TSEL": address["OSI-TSEL"]}


def start(t, name, scl):
    t.run_dir = os.path.join(t.work, name)
    os.makedirs(t.run_dir)
    source = t.tool("source")
    board = t.start("mainboard-sim (%s)" % name,
                    [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir, "--address", t.mainboard_address,
                     "--module-address", t.module_address, "--time-sync-period", "0"])
    board.expect("running;", timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(source, "examples", "host.cfg"), "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    return board, host


def stop(t, board, host):
    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, timeout=10)


def stop_capture(t, cap):
    """Stops the capture once a datagram sent after the exchanges is in it
    (dumpcap hands packets over in blocks)."""
    if cap.proc is None:
        return
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as marker:
        marker.sendto(b"end of the exchanges", (t.module_address, 9))
    cap.stop("Len=20")


def no_marks(t, cap, port):
    if cap.proc is None:
        return False
    marks = tshark(cap.file, port, "-Y", MARKED_FRAMES)
    t.check(marks.strip() == "", "tshark marks in the capture:\n" + marks)
    return True


def run(t):
    if not t.have("mms"):
        t.log("the MMS server is not built into the module: nothing to run")
        return
    sample = os.path.join(t.tool("source"), "examples", "relay.scd")
    address = scl_address(sample)
    t.check(all(k in address for k in OTHER), "the sample's ConnectedAP has no OSI address: %s" % address)

    board, host = start(t, "sample", sample)
    port = t.mms_port()
    cap = Capture(t, t.module_address, port, "sample")
    status, lines = client(t, "associate")
    t.check(status == 0, "associate failed: %s" % lines)
    t.check(responding(lines) == expected_responding(address), "the server answers %s, the SCL gives %s"
            % (responding(lines), address))
    stop_capture(t, cap)
    if no_marks(t, cap, port):
        rows = [r.split(";") for r in tshark(
            cap.file, port, "-Y", "cotp.type == 0x0d || acse.aare_element", "-T", "fields", "-E", "separator=;",
            "-e", "cotp.dst-tsap", "-e", "ses.called_session_selector", "-e", "pres.responding_presentation_selector",
            "-e", "acse.ap_title_form2", "-e", "acse.aso_qualifier_form2").splitlines()]
        t.log("tshark, CC and AARE: %s" % rows)
        cc = ["0x" + address["OSI-TSEL"].lower(), "", "", "", ""]
        aare = ["", address["OSI-SSEL"].lower(), address["OSI-PSEL"].lower(), address["OSI-AP-Title"].replace(",", "."),
                address["OSI-AE-Qualifier"]]
        t.check(rows == [cc, aare], "tshark decodes %s, the SCL gives %s and %s" % (rows, cc, aare))
    stop(t, board, host)

    # A copy of the sample with another address.
    text = open(sample, encoding="utf-8").read()
    for kind, value in OTHER.items():
        old = '<P type="%s">%s</P>' % (kind, address[kind])
        t.check(old in text, "no %s in the sample" % old)
        text = text.replace(old, '<P type="%s">%s</P>' % (kind, value), 1)
    other = os.path.join(t.work, "other.scd")
    with open(other, "w", encoding="utf-8") as f:
        f.write(text)
    board, host = start(t, "other", other)
    port = t.mms_port()
    cap = Capture(t, t.module_address, port, "other")
    for args, refusal in ((["identify"], "associate failed: transport disconnected (DR), reason 3"),
                          (["--tsel", "0003", "identify"], "associate failed: association refused: session reason 129"),
                          (["--tsel", "0003", "--ssel", "0005", "identify"],
                           "associate failed: association refused: presentation provider reason 3")):
        status, lines = client(t, *args)
        t.check(status == 1 and refusal in lines, "%s: %s" % (" ".join(args), lines))
    status, lines = client(t, "--tsel", "0003", "--ssel", "0005", "--psel", "00000007", "associate")
    t.check(status == 0 and responding(lines) == expected_responding(OTHER), "with its own selectors: %s" % lines)
    stop_capture(t, cap)
    if no_marks(t, cap, port):
        rows = [r.split(";") for r in tshark(
            cap.file, port, "-Y", "cotp.type == 0x08 || ses.type == 12", "-T", "fields", "-E", "separator=;",
            "-e", "cotp.cause", "-e", "ses.reason_code", "-e", "pres.provider_reason").splitlines()]
        # DR "address unknown"; RF "SSAP unknown"; RF with a CPR "called
        # presentation address unknown".
        t.check(rows == [["3", "", ""], ["", "129", ""], ["", "2", "3"]], "tshark decodes the refusals as %s" % rows)
    stop(t, board, host)
