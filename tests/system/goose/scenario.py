# GOOSE of the sample device on the wire: daru-host with the module and the
# simulated main board run in a network namespace of the scenario's own,
# the module's GOOSE port on one end of a veth pair, the capture and the
# injected frames on the other. The module publishes the sample's GoCB once
# the main board's first data block arrives (its answer to the GOOSE GI) and
# again after a value change; tshark decodes every frame. A frame injected
# for the sample's subscription reaches the main board as subscription data;
# when frames stop, the values turn questionable after the time allowed to
# live. Malformed frames are dropped and the module runs on.
# Needs root and the ip tool; says so and passes without them.
import os
import re
import signal
import socket
import struct
import time
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netns import ber, goose_wire, sh, uint  # noqa: E402

GOCB = "PR1PROT/LLN0$GO$gcbTrip"


def subscription_frame(st_num, sq_num, stval_bits, tal=2000):
    """A GOOSE frame of the bay controller's gcbPos, written from IEC 61850-8-1."""
    pdu = (ber(0x80, b"BAY2CTRL/LLN0$GO$gcbPos") + uint(0x81, tal) + ber(0x82, b"BAY2CTRL/LLN0$DS_Pos") +
           ber(0x83, b"BAY2_POS") + ber(0x84, struct.pack(">II", int(time.time()), 0x0A)) + uint(0x85, st_num) +
           uint(0x86, sq_num) + ber(0x87, b"\x00") + uint(0x88, 3) + ber(0x89, b"\x00") + uint(0x8A, 2) +
           ber(0xAB, ber(0x84, bytes([6, stval_bits << 6])) + ber(0x84, bytes([3, 0x00, 0x00]))))
    goose = ber(0x61, pdu)
    head = struct.pack(">HHHH", 0x3022, 8 + len(goose), 0, 0)
    return bytes.fromhex("010ccd010022") + bytes.fromhex("020000000099") + b"\x88\xb8" + head + goose


def decoded_true(pcap):
    """Frames of the sample's GoCB with general TRUE in the capture so far."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\" && goose.boolean == 1' -T fields -e goose.sqNum 2>/dev/null"
           % (pcap, GOCB))
    return len([l for l in r.stdout.splitlines() if l.strip()])


def wait_line(t, proc, pattern, timeout):
    """The first line of proc's output that matches, waiting at most timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in proc.output():
            if re.search(pattern, line):
                return line
        time.sleep(0.05)
    t.fail("%s printed no line matching %r" % (proc.name, pattern))


def run(t):
    link = goose_wire(t, "gs")
    if link is None:
        return
    module_if, peer_if, pcap, capture = link

    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect(["goose: publishes %s with 2 members" % GOCB, "running;"], timeout=30)

    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--goose-interface", module_if])
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    host.expect_anywhere("Running Goose GI", timeout=10)

    # The sample's subscription: the first frame delivers stVal on (10) and a good quality.
    wire = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
    wire.bind((peer_if, 0))
    # Malformed frames first: counted and dropped.
    wire.send(bytes.fromhex("010ccd010022020000000099") + b"\x88\xb8" + b"\x30\x22\x00\x10\x00\x00\x00\x00" +
              b"\x61\x7f\x80\x05junk" + bytes(40))
    wire.send(subscription_frame(1, 0, 2)[:-7])
    # Sent as a publisher repeats it, until the main board has the values:
    # stVal on (10) and quality good as the MMS stack keeps them (Dbpos one
    # byte, the quality's bit count 13 then its two bytes).
    good = r"goose: subscription data handle \d+ sequence \d+: 80 0d000000$"
    deadline = time.monotonic() + 15
    sq = 0
    while not any(re.search(good, l) for l in board.output()):
        t.check(time.monotonic() < deadline, "no subscription data with the injected values reached the main board")
        wire.send(subscription_frame(1, sq, 2))
        sq += 1
        time.sleep(0.1)
    # Frames stop: after the time allowed to live (2 s) the quality turns questionable.
    stopped = time.monotonic()
    wait_line(t, board, r"goose: subscription data handle \d+ sequence \d+: 80 0d00c0", 8)
    t.log("questionable %.1f s after the last frame" % (time.monotonic() - stopped))
    t.check(time.monotonic() - stopped >= 1.5, "inputs turned questionable before the time allowed to live")

    # A change at the main board: a new state on the wire at once.
    board.send("set PR1PROT/PTOC1.Op.general true")
    board.expect("value PR1PROT/PTOC1.Op.general", timeout=5)
    t.check(host.running(), "the module ended")
    # The new state and a few of its retransmissions (4, 4, 8 ms ...) on the wire.
    deadline = time.monotonic() + 10
    while decoded_true(pcap) < 5:
        t.check(time.monotonic() < deadline, "the changed state did not reach the wire")
        time.sleep(0.1)
    capture.stop(signal.SIGINT)

    fields = ["goose.gocbRef", "goose.goID", "goose.datSet", "goose.stNum", "goose.sqNum",
              "goose.timeAllowedtoLive", "goose.boolean", "goose.confRev", "_ws.malformed", "_ws.expert"]
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\"' -T fields -E separator=';' %s"
           % (pcap, GOCB, " ".join("-e " + f for f in fields)))
    rows = [l.split(";") for l in r.stdout.splitlines() if l.strip()]
    t.check(len(rows) >= 4, "too few published frames decoded: %d\n%s" % (len(rows), r.stderr))
    for row in rows:
        rec = dict(zip(fields, row))
        t.check(rec["goose.goID"] == "PR1_TRIP" and rec["goose.datSet"] == "PR1PROT/LLN0$DS_Trip",
                "frame with another identity: %s" % row)
        t.check(rec["goose.timeAllowedtoLive"] == "3000", "timeAllowedtoLive is not 3000: %s" % row)
        t.check(rec["goose.confRev"] == "1", "confRev is not 1: %s" % row)
        t.check(rec["_ws.malformed"] == "" and rec["_ws.expert"] == "", "tshark marks a frame: %s" % row)
    states = {}
    for row in rows:
        rec = dict(zip(fields, row))
        states.setdefault(int(rec["goose.stNum"]), []).append((int(rec["goose.sqNum"]), rec["goose.boolean"]))
    t.log("states on the wire: %s" % {k: (len(v), v[0][1]) for k, v in states.items()})
    first, last = min(states), max(states)
    t.check(last == first + 1, "expected the first state and one change: %s" % sorted(states))
    t.check(states[first][0][1] in ("0", "False", "FALSE"), "first state does not carry general FALSE")
    t.check(states[last][0][1] in ("1", "True", "TRUE"), "changed state does not carry general TRUE")
    sq = [s for s, _ in states[last]]
    t.check(sq == list(range(len(sq))), "sqNum of the new state does not count from 0: %s" % sq)
    # The retransmission curve of MinTime 4, MaxTime 2000 from the capture
    # time stamps, within one tick (1/60 s) of the module's clock.
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\" && goose.stNum == %d' -T fields -e frame.time_epoch"
           % (pcap, GOCB, last))
    stamps = [float(l) for l in r.stdout.split()]
    gaps = [round((b - a) * 1000, 1) for a, b in zip(stamps, stamps[1:])]
    curve = [4, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2000]
    t.log("intervals of the new state (ms): %s" % gaps)
    for gap, want in zip(gaps, curve):
        t.check(abs(gap - want) <= 1000.0 / 60, "interval %.1f ms where the curve gives %d: %s" % (gap, want, gaps))
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        reports = f.read()
    t.check(reports.count("GOOSE: malformed frame dropped") == 2, "the two malformed frames were not both reported")

    # The link of the GOOSE port reaches the channel-live object: up after
    # the GOOSE start, down once the other end of the pair goes down.
    host.expect_anywhere("channelLive to 'true'", timeout=10)
    t.check(sh("ip link set %s down" % peer_if).returncode == 0, "cannot take the peer end down")
    host.expect_anywhere("channelLive to 'false'", timeout=10)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
