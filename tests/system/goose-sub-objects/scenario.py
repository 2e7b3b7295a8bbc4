# A sub-object as a data set member, and GOOSE inputs of ExtRefs as other
# tools write them: the device of this folder (device.scd) publishes
# DS_Phase, whose first member is MMXU1.A.phsB (a CMV of a WYE) and whose
# last is MMXU1.A.phsC.cVal, in GOOSE and in the URCB urcbPhase, and subscribes to PUB's gcbPub with an ExtRef
# without intAddr and one with an address of the tool's own. daru-host with
# the module and the simulated main board run in a network namespace of the
# scenario's own, the module's GOOSE port on one end of a veth pair, the
# capture and PUB's injected frames on the other. tshark decodes the member
# with the values, a 13-bit quality and a time stamp of the change; the
# subscription comes up without a member refused and its frames reach the
# main board; the report carries the member's new value.
# Needs root and the ip tool; says so and passes without them.
import itertools
import os
import re
import signal
import socket
import struct
import sys
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netns import ber, goose_wire, sh, uint  # noqa: E402

GOCB = "SO1PROT/LLN0$GO$gcbPhase"
URCB = "SO1PROT/LLN0$RP$urcbPhase01"
PHASE = "SO1PROT/MMXU1.A.phsB"


def frames(pcap, st=None):
    """The frames of the GoCB (of state st, first of it first) as PDML."""
    where = "goose.gocbRef == \"%s\"" % GOCB + ("" if st is None else " && goose.stNum == %d" % st)
    r = sh("tshark -r %s -Y '%s' -T pdml 2>/dev/null" % (pcap, where))
    try:
        return ElementTree.fromstring(r.stdout).findall("packet")
    except ElementTree.ParseError:
        return []


def field(packet, name):
    return next((f for f in packet.iter("field") if f.get("name") == name), None)


def phase(packet, index=0):
    """A member of a frame as tshark decodes it: the first, A.phsB, with the
    floats cVal.mag.f and cVal.ang.f, the quality's padding and bits, the
    time stamp's seconds; the third, A.phsC.cVal, with its two floats; with
    the frame's own capture time and whether tshark marks it."""
    data = field(packet, "goose.allData")
    members = data.findall("field") if data is not None else []
    member = members[index] if len(members) == 3 else None
    if member is None:
        return None
    leaves = []

    def walk(f):
        for child in f.findall("field"):
            if child.get("name") in ("goose.Data", "goose.structure"):
                walk(child)
            else:
                leaves.append(child)
    walk(member)
    # The module's CMV (IEC 61850-7-3): instCVal, cVal, range, rangeAng, q,
    # t; the device's model has cVal of the two vectors, whose mag.f and
    # ang.f are the third and fourth floats; a Vector alone has two.
    floats = [float(f.get("show")) for f in leaves if f.get("name") == "goose.float_value"]
    floats = floats[2:4] if index == 0 else floats
    bits = [f for f in leaves if f.get("name") == "goose.bit_string"]
    padding = [f for f in leaves if f.get("name") == "ber.bitstring.padding"]
    stamps = [f for f in leaves if f.get("name") == "goose.utc_time"]
    return {
        "floats": floats,
        "quality": (int(padding[0].get("show")) if padding else None, bits[0].get("value") if bits else None),
        "t": int(stamps[0].get("value")[:8], 16) if stamps else None,
        "captured": float(field(packet, "frame.time_epoch").get("show")),
        "marked": field(packet, "_ws.malformed") is not None or field(packet, "_ws.expert") is not None,
    }


def stnum(packet):
    return int(field(packet, "goose.stNum").get("show"))


def pub_frame(st_num, sq_num, on):
    """A GOOSE frame of PUB's gcbPub (Ind1.stVal, Ind1.q), written from
    IEC 61850-8-1."""
    pdu = (ber(0x80, b"PUBCTRL/LLN0$GO$gcbPub") + uint(0x81, 2000) + ber(0x82, b"PUBCTRL/LLN0$DS_Pub") +
           ber(0x83, b"PUB_IND") + ber(0x84, struct.pack(">II", int(time.time()), 0x0A)) + uint(0x85, st_num) +
           uint(0x86, sq_num) + ber(0x87, b"\x00") + uint(0x88, 2) + ber(0x89, b"\x00") + uint(0x8A, 2) +
           ber(0xAB, ber(0x83, bytes([1 if on else 0])) + ber(0x84, bytes([3, 0x00, 0x00]))))
    goose = ber(0x61, pdu)
    head = struct.pack(">HHHH", 0x3034, 8 + len(goose), 0, 0)
    return bytes.fromhex("010ccd010034") + bytes.fromhex("020000000034") + b"\x88\xb8" + head + goose


def run(t):
    link = goose_wire(t, "gso")
    if link is None:
        return
    module_if, peer_if, pcap, capture = link

    scl = os.path.join(os.path.dirname(os.path.abspath(__file__)), "device.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect(["2 of 2 GOOSE ExtRefs get the intAddr of their data set member",
                  "goose: publishes %s with 3 members" % GOCB, "running;"], timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--goose-interface", module_if, "--port-move", "always"])
    host.expect_anywhere("GOOSE: 1 publishers and 1 subscriptions in the object directory (0 records failed)",
                         timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)

    # The first state, the main board's answer to the GOOSE GI: the member
    # with its values, a quality of 13 bits and the time stamp of the model.
    first = t.wait_until(lambda: frames(pcap), 20, "no frame of %s on the wire" % GOCB)[0]
    state = stnum(first)
    got = phase(first)
    t.log("first state %d: %s" % (state, got))
    t.check(got is not None and got["floats"] == [0.0, 0.0], "A.phsB does not carry cVal: %s" % got)
    t.check(got["quality"] == (3, "0000"), "A.phsB's quality is not a good 13-bit string: %s" % (got["quality"],))
    t.check(got["t"] is not None and abs(got["t"] - got["captured"]) < 600,
            "A.phsB's t is not the model's: %s" % got["t"])

    # Changes of the sub-object's components: each a new state carrying it,
    # its t renewed by the change.
    for reference, value, expect in ((PHASE + ".cVal.mag.f", "42.5", lambda g: g["floats"] == [42.5, 0.0]),
                                     (PHASE + ".cVal.ang.f", "-120", lambda g: g["floats"] == [42.5, -120.0]),
                                     (PHASE + ".q", "invalid", lambda g: g["quality"] == (3, "4000"))):
        before = time.time()
        board.send("set %s %s" % (reference, value))
        board.expect("value %s" % reference, timeout=5)
        new = t.wait_until(lambda: frames(pcap, state + 1), 10, "a change of %s sent no new state" % reference)[0]
        state += 1
        got = phase(new)
        t.log("%s = %s: state %d, %s" % (reference, value, state, got))
        t.check(got is not None and expect(got), "state %d after %s carries %s" % (state, reference, got))
        t.check(int(before) - 1 <= got["t"] <= got["captured"] + 1,
                "t of state %d (%s) is not the time of the change (%.0f, sent %.0f)" % (state, got["t"], before,
                                                                                        got["captured"]))
    board.send("set %s good" % (PHASE + ".q"))
    board.expect("value %s.q" % PHASE, timeout=5)
    t.wait_until(lambda: frames(pcap, state + 1), 10, "the good quality sent no new state")
    state += 1
    # The structured attribute member: a change of it is a new state that
    # carries it.
    board.send("set SO1PROT/MMXU1.A.phsC.cVal.ang.f 240")
    board.expect("value SO1PROT/MMXU1.A.phsC.cVal.ang.f", timeout=5)
    new = t.wait_until(lambda: frames(pcap, state + 1), 10, "a change of A.phsC.cVal.ang.f sent no new state")[0]
    state += 1
    got = phase(new, 2)
    t.log("A.phsC.cVal.ang.f = 240: state %d, %s" % (state, got))
    t.check(got is not None and got["floats"] == [0.0, 240.0], "state %d carries A.phsC.cVal %s" % (state, got))

    # The subscription: PUB's frames reach the main board as the inputs of
    # both ExtRefs, stVal (one byte) and the quality (its bit count 13,
    # then its two bytes).
    wire = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    wire.bind((peer_if, 0))
    data = r"goose: subscription data handle \d+ sequence \d+: 01 0d000000$"
    # Sent as a publisher repeats it, until the main board has the values.
    sent = itertools.count()

    def arrived():
        wire.send(pub_frame(1, next(sent), True))
        return any(re.search(data, line) for line in board.output())

    t.wait_until(arrived, 15, "no subscription data of PUB's frame reached the main board", every=0.1)
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        reports = f.read()
    for error in ("ErrID[5397]", "ErrID[5398]"):
        t.check(error not in reports, "the module reported %s for the subscription" % error)

    # The report of the data set: a change of the sub-object reaches the
    # client with its value.
    client = t.start("mmsclient", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                   "report", URCB, "8"])
    client.expect(URCB + " enabled", timeout=10)
    board.send("set %s.cVal.mag.f 7.25" % PHASE)
    board.expect("value %s.cVal.mag.f" % PHASE, timeout=5)
    line = client.expect("report /RPT:", timeout=5)
    t.log("report: %s" % line)
    t.wait_until(lambda: any("report" in l and "7.25" in l for l in client.output()), 5,
                 "the report does not carry A.phsB's new value 7.25: %s" % client.output())
    t.check(client.wait(15) == 0, "the report client failed")

    t.check(board.running(), "the main board ended")
    t.check(host.running(), "the module ended")
    capture.stop(signal.SIGINT)
    rows = frames(pcap)
    t.log("%d frames of %s" % (len(rows), GOCB))
    for packet in rows:
        t.check(not phase(packet)["marked"], "tshark marks frame %s" % field(packet, "frame.number").get("show"))
    r = sh("tshark -r %s -q -z expert 2>&1" % pcap)
    t.check("Malformed" not in r.stdout and "Error" not in r.stdout, "tshark's expert view: %s" % r.stdout)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
