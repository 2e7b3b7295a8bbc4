# GoEna of the sample's GoCB written by an MMS client goes through the
# module to the main board, which switches its publication and answers
# GoEna reads with it; the module's publisher follows: no frame on the wire
# while it is off (longer than the largest retransmission interval), the
# board's change of the meantime published when it is on again; a quality
# set at the main board reaches the wire (the members travel in the data
# type tree's memory form, converted by the module).
# The publisher's texts are in the module's Com log. Runs on a veth pair in a network namespace of its own, as the goose
# scenario; needs root and the ip tool, says so and passes without them.
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netns import goose_wire, sh  # noqa: E402

GOCB = "PR1PROT/LLN0$GO$gcbTrip"
GOENA = GOCB + "$GoEna"
MAX_TIME_S = 2.0   # the sample's MaxTime: the longest gap between two frames of a running publisher


def frames(pcap):
    """(time, stNum, general) of every frame of the sample's GoCB captured so far."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\"' -T fields -E separator=';' "
           "-e frame.time_epoch -e goose.stNum -e goose.boolean 2>/dev/null" % (pcap, GOCB))
    out = []
    for line in r.stdout.splitlines():
        parts = line.split(";")
        if len(parts) == 3 and parts[0]:
            # The first BOOLEAN of the frame: the member PTOC1.Op.general.
            out.append((float(parts[0]), int(parts[1]), parts[2].split(",")[0] in ("1", "True", "TRUE")))
    return out


def quality_bits(pcap):
    """The quality bit strings (hex) of the sample's GoCB captured so far."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\"' -T fields -e goose.bit_string 2>/dev/null" % (pcap, GOCB))
    return set(r.stdout.split())


def booleans(pcap):
    """The BOOLEAN values of each frame of the sample's GoCB, as tshark lists them."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\"' -T fields -e goose.boolean 2>/dev/null" % (pcap, GOCB))
    return set(r.stdout.split())


def run(t):
    link = goose_wire(t, "ge")
    if link is None:
        return
    module_if, _, pcap, capture = link

    # The sample device with one member more in the GoCB's data set: the
    # whole data object PTOC1.Op (ST), which travels as its DTT value.
    with open(os.path.join(t.tool("source"), "examples", "relay.scd")) as f:
        text = f.read()
    member = '<FCDA lnClass="PTOC" lnInst="1" doName="Op" daName="q" fc="ST"/>'
    t.check(member in text, "the sample's DS_Trip has changed")
    text = text.replace(member, member + '\n              <FCDA lnClass="PTOC" lnInst="1" doName="Op" fc="ST"/>', 1)
    scl = os.path.join(t.work, "relay-do-member.scd")
    with open(scl, "w") as f:
        f.write(text)
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect(["goose: publishes %s with 3 members" % GOCB, "running;"], timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--goose-interface", module_if, "--port-move", "always"])
    host.expect_anywhere("IEC8 First GI completed", timeout=60)

    def mmsclient(name, *args):
        argv = [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                "-b", t.module_address] + list(args)
        p = t.start(name, argv)
        t.check(p.wait(30) == 0, "%s failed: %s" % (name, p.output()))
        return p.output()

    t.wait_until(lambda: frames(pcap), 15, "the publisher sends nothing", every=0.1)
    t.check(mmsclient("read-on", "read", GOENA) == [GOENA + " = true"], "GoEna of a publishing block is not true")

    # Off: the board confirms, reads answer false, the wire goes quiet.
    t.check(mmsclient("write-off", "write", GOENA, "bool:false") == [GOENA + ": ok"], "GoEna false not written")
    board.expect("acsi: SetGoCBValues 9/1 GoEna false", timeout=5)
    off = time.time()
    t.check(mmsclient("read-off", "read", GOENA) == [GOENA + " = false"], "GoEna does not read false")
    board.send("set PR1PROT/PTOC1.Op.general true")
    board.expect("value PR1PROT/PTOC1.Op.general", timeout=5)
    # The quiet window: longer than the largest retransmission interval.
    time.sleep(max(0.0, off + MAX_TIME_S + 0.5 - time.time()))
    quiet = [f for f in frames(pcap) if f[0] > off + 0.2]
    t.check(not quiet, "frames while GoEna is false: %s" % quiet[:5])

    # On again: the change made meanwhile goes out as a new state.
    t.check(mmsclient("write-on", "write", GOENA, "bool:true") == [GOENA + ": ok"], "GoEna true not written")
    board.expect("acsi: SetGoCBValues 9/1 GoEna true", timeout=5)
    on = time.time()
    t.wait_until(lambda: [f for f in frames(pcap) if f[0] >= on - 0.05 and f[2]], 10,
                 "no frame with the new value after GoEna true", every=0.1)
    # Restarted, the publisher counts its states from 1 again (as after a
    # stop by the main board), now with the value changed meanwhile.
    first = [f for f in frames(pcap) if f[0] >= on - 0.05][0]
    t.check(first[1] == 1, "the restarted publisher does not start at stNum 1: %s" % (first,))
    t.check(mmsclient("read-on-again", "read", GOENA) == [GOENA + " = true"], "GoEna does not read true again")

    # The whole data object travels with its value: its general is the
    # member general's, TRUE since the change made while GoEna was false.
    t.wait_until(lambda: any(b.startswith("1,1") for b in booleans(pcap)), 10,
                 lambda: "the data-object member does not carry general TRUE: %s" % sorted(booleans(pcap)),
                 every=0.1)

    # The members travel in the data type tree's memory form and the module
    # converts them: a quality set at the main board is on the wire as such.
    for text in ("c000", "4000"):
        board.send("set PR1PROT/PTOC1.Op.q " + text)
        board.expect("value PR1PROT/PTOC1.Op.q", timeout=5)
        # The member q and the data object's q.
        t.wait_until(lambda: text + "," + text in quality_bits(pcap), 10,
                     lambda: "quality %s set at the main board is not on the wire: %s"
                     % (text, sorted(quality_bits(pcap))), every=0.1)
    capture.stop(signal.SIGINT)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")

    # The publisher's texts are in the module's system log (the Com log).
    r = subprocess.run([sys.executable, t.tool("logdecode"), t.path("/tffs0/ramdisk/Com.Log")],
                       capture_output=True, text=True, timeout=20)
    t.check(r.returncode == 0, "the log decoder refuses Com.Log: " + r.stderr.strip())
    created = "[Goose] Goose Publisher created: GcRef[%s] to DstMac[01:0c,cd:01,00:01]" % GOCB
    t.check(any(created in line for line in r.stdout.splitlines()),
            "Com.Log has no '%s':\n%s" % (created, r.stdout[-2000:]))
