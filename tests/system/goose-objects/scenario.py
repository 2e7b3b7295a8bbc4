# GOOSE with a data set of whole data objects, as engineering tools write
# them: the device of this folder (objects.scd) publishes MMXU1.TotW (MV,
# with its structure mag), MMXU1.Hz (CMV, cVal with mag and ang), GGIO1.Tap1
# (BSC, with valWTr), PTOC1.Str (ACD) and GGIO1.Ind1 (SPS). daru-host with
# the module and the simulated main board run in a network namespace of the
# scenario's own, the module's GOOSE port on one end of a veth pair, the
# capture on the other. The main board stays up, a change of any one
# component of a member sends exactly one new state that carries it, and
# tshark decodes every frame without a mark.
# Needs root and the ip tool; says so and passes without them.
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from netns import goose_change, goose_check_capture, goose_frames, goose_members, goose_stnum, goose_wire  # noqa: E402

GOCB = "GO1PROT/LLN0$GO$gcbObjects"
FIELDS = ["goose.stNum", "goose.sqNum", "goose.datSet", "goose.numDatSetEntries", "_ws.malformed", "_ws.expert"]
MEMBERS = ["TotW", "Hz", "Tap1", "Str", "Ind1"]

# A component of a member, its new value, and how tshark shows it (None:
# any other value than before). The members carry the module's types of
# their constraint, which may hold more components than the device's model
# (the others stay as they are).
CHANGES = [
    ("GO1PROT/MMXU1.TotW.mag.f", "12.5", "TotW", "goose.float_value", "12.5"),
    ("GO1PROT/MMXU1.Hz.cVal.mag.f", "50.25", "Hz", "goose.float_value", "50.25"),
    ("GO1PROT/MMXU1.Hz.cVal.ang.f", "-90", "Hz", "goose.float_value", "-90"),
    ("GO1PROT/GGIO1.Tap1.valWTr.posVal", "5", "Tap1", "goose.integer", "5"),
    ("GO1PROT/GGIO1.Tap1.valWTr.transInd", "true", "Tap1", "goose.boolean", "1"),
    ("GO1PROT/PTOC1.Str.general", "true", "Str", "goose.boolean", "1"),
    ("GO1PROT/PTOC1.Str.dirGeneral", "backward", "Str", "goose.integer", "2"),
    ("GO1PROT/GGIO1.Ind1.stVal", "true", "Ind1", "goose.boolean", "1"),
    ("GO1PROT/MMXU1.TotW.q", "invalid", "TotW", "goose.bit_string", None),
    ("GO1PROT/GGIO1.Tap1.q", "questionable", "Tap1", "goose.bit_string", None),
    ("GO1PROT/GGIO1.Ind1.q", "invalid", "Ind1", "goose.bit_string", None),
]


def run(t):
    link = goose_wire(t, "go")
    if link is None:
        return
    module_if, _, pcap, capture = link

    scl = os.path.join(os.path.dirname(os.path.abspath(__file__)), "objects.scd")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address])
    board.expect(["goose: publishes %s with 5 members" % GOCB, "running;"], timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--goose-interface", module_if])
    host.expect_anywhere("GOOSE: 1 publishers and 0 subscriptions in the object directory (0 records failed)",
                         timeout=60)
    host.expect_anywhere("IEC8 First GI completed", timeout=60)

    # The first state: the main board's answer to the module's GOOSE GI.
    first = t.wait_until(lambda: goose_frames(pcap, GOCB, FIELDS), 20, "no frame of %s on the wire" % GOCB)[0]
    t.check(first["goose.numDatSetEntries"] == ["5"], "the first frame does not carry 5 members: %s" % first)
    state = goose_stnum(first)
    values = goose_members(pcap, GOCB, state)
    t.check(values is not None and len(values) == 5, "tshark does not decode the 5 members: %s" % values)

    for reference, value, member, field, shown in CHANGES:
        state, changed = goose_change(t, board, pcap, GOCB, FIELDS, state, reference, value)
        k = MEMBERS.index(member)
        # Only that member changed, in one component, to the new value.
        t.check(changed is not None and len(changed) == 5, "state %d does not decode: %s" % (state, changed))
        others = [MEMBERS[i] for i in range(5) if i != k and changed[i] != values[i]]
        t.check(not others, "a change of %s changed the members %s" % (reference, others))
        diff = [(old, now) for old, now in zip(values[k], changed[k]) if old != now]
        t.check(len(changed[k]) == len(values[k]) and len(diff) == 1,
                "a change of %s changed %s of %s" % (reference, diff, member))
        t.check(diff[0][1][0] == field and (shown is None or diff[0][1][1] == shown),
                "the state after %s carries %s where %s %s was expected" % (reference, diff[0][1], field, shown))
        t.log("%s = %s: state %d, %s %s" % (reference, value, state, member, diff[0][1]))
        values = changed
    t.check(board.running(), "the main board ended")
    t.check(host.running(), "the module ended")

    # Some retransmissions of the last state, then every frame decoded.
    goose_check_capture(t, capture, pcap, GOCB, FIELDS, state, len(CHANGES), "GO1PROT/LLN0$DS_Objects")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
