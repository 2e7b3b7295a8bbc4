# Visible strings in GOOSE, and a data set the main board cannot fill: the
# device of this folder (strings.scd) publishes gcbStrings, a whole SEC
# (GGIO1.Sec1, addrInfo a VisString64 beside the Octet64 addr) and a VSS's
# VisString255 stVal (GGIO1.Txt1.stVal), and gcbUnfit, whose second member
# is a Unicode255 attribute that the main board's data blocks carry without
# a value. daru-host with the module and the simulated main board run in a
# network namespace of the scenario's own, the module's GOOSE port on one
# end of a veth pair, the capture on the other.
# - A change of a visible string at the main board sends one new state that
#   carries the new text, as tshark decodes it, the text an MMS client reads
#   of the same attribute; a shorter text leaves nothing of the longer one.
# - gcbUnfit never goes on the wire: each of its blocks is reported (error
#   5300, naming the GoCB) and dropped.
# Needs root and the ip tool; says so and passes without them.
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netns import goose_change, goose_check_capture, goose_frames, goose_members, goose_stnum, goose_wire  # noqa: E402

GOCB = "GO2PROT/LLN0$GO$gcbStrings"
UNFIT = "GO2PROT/LLN0$GO$gcbUnfit"
FIELDS = ["goose.stNum", "goose.sqNum", "goose.datSet", "goose.numDatSetEntries", "_ws.malformed", "_ws.expert"]

# A component, its new value (the text tshark is to show for it) and the
# member (0 Sec1, 1 Txt1.stVal).
CHANGES = [
    ("GO2PROT/GGIO1.Sec1.addrInfo", "login-refused-from-10.0.0.9:50123", 0),
    ("GO2PROT/GGIO1.Txt1.stVal", "operator-Anna-at-the-front-panel", 1),
    ("GO2PROT/GGIO1.Sec1.addrInfo", "port-102", 0),
    ("GO2PROT/GGIO1.Txt1.stVal", "HMI", 1),
]
# The MMS variable of each member's visible string.
ITEMS = ["GO2PROT/GGIO1$ST$Sec1$addrInfo", "GO2PROT/GGIO1$ST$Txt1$stVal"]


def strings(member):
    return [shown for field, shown in member if field == "goose.visible_string"]


def run(t):
    link = goose_wire(t, "gs")
    if link is None:
        return
    module_if, _, pcap, capture = link

    scl = os.path.join(os.path.dirname(os.path.abspath(__file__)), "strings.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect_anywhere("goose: publishes %s with 2 members" % GOCB, timeout=30)
    board.expect_anywhere("goose: publishes %s with 2 members" % UNFIT, timeout=30)
    board.expect("running;", timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--goose-interface", module_if, "--port-move", "always"])
    host.expect_anywhere("GOOSE: 2 publishers and 0 subscriptions in the object directory (0 records failed)",
                         timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)
    port = t.mms_port()

    def served(item):
        r = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", str(port), "read", item],
                           capture_output=True, text=True, timeout=30)
        return r.stdout if r.returncode == 0 else ""

    # The first state: the main board's answer to the module's GOOSE GI.
    first = t.wait_until(lambda: goose_frames(pcap, GOCB, FIELDS), 20, "no frame of %s on the wire" % GOCB)[0]
    t.check(first["goose.numDatSetEntries"] == ["2"], "the first frame does not carry 2 members: %s" % first)
    state = goose_stnum(first)
    values = goose_members(pcap, GOCB, state)
    t.check(values is not None and len(values) == 2, "tshark does not decode the 2 members: %s" % values)
    t.check(strings(values[0]) == [""] and strings(values[1]) == [""],
            "the first state's visible strings are not empty: %s" % values)
    # gcbUnfit's block of the GI was dropped and said so.
    t.wait_reported(5300, timeout=20)

    for reference, value, member in CHANGES:
        state, changed = goose_change(t, board, pcap, GOCB, FIELDS, state, reference, value)
        t.check(changed is not None and len(changed) == 2, "state %d does not decode: %s" % (state, changed))
        # The member carries the new text, and nothing else of the data set changed.
        t.check(strings(changed[member]) == [value],
                "the state after %s = %s carries %s" % (reference, value, strings(changed[member])))
        diff = [(old, now) for m in range(2) for old, now in zip(values[m], changed[m]) if old != now]
        t.check(len(diff) == 1 and all(len(values[m]) == len(changed[m]) for m in range(2)),
                "a change of %s changed %s" % (reference, diff))
        t.log("%s = %s: state %d, member %d %s" % (reference, value, state, member, diff[0][1]))
        values = changed
        # What the MMS variable serves once its report is in.
        item = ITEMS[member]
        t.wait_until(lambda: '%s = "%s"' % (item, value) in served(item), 10,
                     "MMS does not read %s as %s: %s" % (item, value, served(item)))
    t.check(board.running(), "the main board ended")
    t.check(host.running(), "the module ended")

    # A change of gcbUnfit's first member brings its next block: dropped and
    # reported again.
    def unfit_reports():
        with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
            return [line for line in f.read().splitlines() if "cannot be initialised from the data block" in line]
    board.send("set GO2PROT/GGIO1.Ind1.stVal true")
    board.expect("value GO2PROT/GGIO1.Ind1.stVal", timeout=5)
    t.wait_until(lambda: len(unfit_reports()) >= 2, 10, "the second block of %s is not reported" % UNFIT)

    # Some retransmissions of the last state, then every frame decoded.
    goose_check_capture(t, capture, pcap, GOCB, FIELDS, state, len(CHANGES), "GO2PROT/LLN0$DS_Strings")

    # gcbUnfit published nothing; its reports name it, gcbStrings has none.
    unfit = goose_frames(pcap, UNFIT, FIELDS)
    t.check(unfit == [], "%s went on the wire %d times" % (UNFIT, len(unfit)))
    reports = unfit_reports()
    t.check(reports and all("gcbUnfit" in line and "member 2 of 2" in line for line in reports),
            "the member reports: %s" % reports)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
