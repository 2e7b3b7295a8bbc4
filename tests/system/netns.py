"""A network namespace of the scenario's own process with lo and a veth
pair, for the scenarios that send and capture raw Ethernet frames."""
import ctypes
import os
import signal
import subprocess
from xml.etree import ElementTree

CLONE_NEWNET = 0x40000000


def sh(command):
    return subprocess.run(command, shell=True, capture_output=True, text=True)


def veth_pair(t, prefix):
    """Moves this process into a new network namespace with lo up and a veth
    pair whose names begin with prefix; the pair's (module end, peer end), or
    None (said in the log) without root or the ip tool."""
    if os.geteuid() != 0 or sh("ip -V").returncode != 0:
        t.log("skipped: needs root and the ip tool for a network namespace with a veth pair")
        return None
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        t.log("skipped: cannot make a network namespace (errno %d)" % ctypes.get_errno())
        return None
    module, peer = "%s%dm" % (prefix, os.getpid() % 100000), "%s%dp" % (prefix, os.getpid() % 100000)
    with open("/proc/sys/net/ipv6/conf/default/disable_ipv6", "w") as f:
        f.write("1")
    r = sh("ip link set lo up && ip link add %s type veth peer name %s && ip link set %s up && ip link set %s up"
           % (module, peer, module, peer))
    t.check(r.returncode == 0, "cannot make the veth pair: " + r.stderr)
    return module, peer


def start_goose_capture(t, interface, pcap):
    """Starts dumpcap on interface for GOOSE frames (plain or VLAN-tagged)
    into pcap and waits until it captures; returns its process."""
    capture = t.start("dumpcap", ["dumpcap", "-i", interface, "-w", pcap, "-f", "ether proto 0x88b8 or vlan"])
    # dumpcap makes the file once it captures.
    t.wait_until(lambda: os.path.exists(pcap) or not capture.running(), 10, "dumpcap does not capture on " + interface)
    t.check(capture.running(), "dumpcap does not capture on " + interface)
    return capture


def goose_wire(t, prefix):
    """A veth pair of its own (veth_pair) with dumpcap capturing GOOSE on its
    peer end into the work directory's goose.pcap: (module end, peer end,
    pcap, capture process), or None (said in the log) without root or the ip
    tool."""
    names = veth_pair(t, prefix)
    if names is None:
        return None
    module_if, peer_if = names
    pcap = os.path.join(t.work, "goose.pcap")
    return module_if, peer_if, pcap, start_goose_capture(t, peer_if, pcap)


def ber(tag, content):
    """A BER element of one tag byte: tag, definite length, content."""
    n = len(content)
    length = bytes([n]) if n < 128 else bytes([0x81, n]) if n < 256 else bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + content


def uint(tag, value):
    """A BER integer of a non-negative value."""
    body = value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big")
    return ber(tag, body)


def goose_frames(pcap, gocb, fields):
    """Every captured frame of the GoCB as a dict of the tshark fields, each
    a list of its values."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\"' -T fields -E separator=';' -E aggregator=',' %s 2>/dev/null"
           % (pcap, gocb, " ".join("-e " + f for f in fields)))
    out = []
    for line in r.stdout.splitlines():
        parts = line.split(";")
        if len(parts) != len(fields) or not parts[0]:
            continue
        out.append({f: (p.split(",") if p else []) for f, p in zip(fields, parts)})
    return out


def goose_stnum(frame):
    return int(frame["goose.stNum"][0])


def goose_members(pcap, gocb, st):
    """The data set members of the GoCB's first frame of state st as tshark
    decodes them: per member its basic values in order, each (field, shown),
    the time stamps left out (a change renews its data object's t); None
    without such a frame."""
    r = sh("tshark -r %s -Y 'goose.gocbRef == \"%s\" && goose.stNum == %d && goose.sqNum == 0' -T pdml 2>/dev/null"
           % (pcap, gocb, st))
    try:
        root = ElementTree.fromstring(r.stdout)
    except ElementTree.ParseError:
        return None
    data = next((f for f in root.iter("field") if f.get("name") == "goose.allData"), None)
    if data is None:
        return None

    def leaves(field, out):
        for child in field.findall("field"):
            name = child.get("name")
            if name in ("goose.Data", "goose.structure", "goose.array"):
                leaves(child, out)
            elif name not in ("goose.floating_point", "ber.bitstring.padding", "goose.utc_time"):
                out.append((name, child.get("show")))
        return out
    return [leaves(member, []) for member in data.findall("field")]


def goose_change(t, board, pcap, gocb, fields, state, reference, value):
    """Sets reference to value at the main board and waits for the GoCB's
    next state on the wire, which must follow state at once: (that state,
    its members as goose_members gives them)."""
    board.send("set %s %s" % (reference, value))
    board.expect("value %s" % reference, timeout=5)
    new = t.wait_until(lambda: next((f for f in goose_frames(pcap, gocb, fields) if goose_stnum(f) > state), None), 10,
                       "a change of %s sent no new state" % reference)
    t.check(goose_stnum(new) == state + 1,
            "a change of %s went out as state %d after %d" % (reference, goose_stnum(new), state))
    return goose_stnum(new), goose_members(pcap, gocb, goose_stnum(new))


def goose_check_capture(t, capture, pcap, gocb, fields, state, changes, data_set):
    """Waits for some retransmissions of the last state, stops the capture and
    checks every frame of the GoCB: the first state and one per change, none
    marked by tshark, all of data_set."""
    t.wait_until(lambda: len([f for f in goose_frames(pcap, gocb, fields) if goose_stnum(f) == state]) >= 4, 10,
                 "the last state is not repeated")
    capture.stop(signal.SIGINT)
    rows = goose_frames(pcap, gocb, fields)
    states = sorted({goose_stnum(f) for f in rows})
    t.log("%d frames, states %d to %d" % (len(rows), states[0], states[-1]))
    t.check(states == list(range(states[0], states[0] + changes + 1)),
            "expected the first state and one per change: %s" % states)
    for f in rows:
        t.check(f["_ws.malformed"] == [] and f["_ws.expert"] == [], "tshark marks a frame: %s" % f)
        t.check(f["goose.datSet"] == [data_set], "a frame of another data set: %s" % f)
    r = sh("tshark -r %s -q -z expert 2>&1" % pcap)
    t.check("Malformed" not in r.stdout and "Error" not in r.stdout, "tshark's expert view: %s" % r.stdout)
