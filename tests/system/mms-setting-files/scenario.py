# Settings of SCL files as other engineering tools write them, read by an MMS
# client through the module from the simulated main board
# (data/settings/):
# - se-only.scd declares the attributes of its group settings with FC SE
#   alone: they read under SG (the active group) and SE (outside an edit the
#   same values), beside a setting of FC SP;
# - sg-control.scd has FC SG settings with a SettingControl of three groups
#   and settings of FC SP after other data objects, a Private and comments
#   in their LNodeType, so that a data object's place among the type's
#   children is not its place among its DOs: the board holds each setting
#   at the path it published in the object directory;
# - curves.scd has a curve of FC SG of 30 points, more leaves than one call
#   to the main board carries (read in several calls), two of its points
#   set by the file by their index (ix), and a curve of FC SP whose points
#   carry a zVal beside xVal and yVal.
# Every SP, SG and SE leaf the server lists reads alone (an array, such as
# the curve's CorCrv$crvPts, as a whole), in its FC component and in the
# whole logical node, with the board's value ("show"), as configured and
# after the board changed every numeric setting with "set"; the SGCB reads
# the file's NumOfSG and actSG. Before, a file whose WYE names a DOType the
# templates lack (missing-dotype.scd) is refused by the board with that
# cause in its last line.
import importlib.util
import os
import re
import signal

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("mms_settings", os.path.join(HERE, "..", "mms-settings", "scenario.py"))
settings_scenario = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(settings_scenario)
board_values = settings_scenario.board_values


def same(read, held):
    """A value read (texts in quotes) against the board's text of it."""
    if len(read) >= 2 and read[0] == read[-1] == '"':
        read = read[1:-1]
    return settings_scenario.same(read, held)


FILES = [
    # file, logical nodes, NumOfSG, ActSG
    ("se-only.scd", ["SE1PROT/LLN0", "SE1PROT/PTOC1", "SE1PROT/PTOC2"], 2, 1),
    ("sg-control.scd", ["SG1PROT/LLN0", "SG1PROT/LPHD1", "SG1PROT/PTOC1"], 3, 2),
    ("curves.scd", ["CV1PROT/LLN0", "CV1PROT/PTOC1", "CV1PROT/PDIS1"], 2, 1),
]
SETTING_FCS = ("SP", "SG", "SE")
# Values the files set for single leaves, read as configured.
CONFIGURED = {
    "curves.scd": {"CV1PROT/PTOC1$SG$CorCrv$crvPts$1$xVal": "2.5", "CV1PROT/PTOC1$SE$CorCrv$crvPts$29$yVal": "0.75"},
}


def probe_leaves(t, *items):
    """{mms leaf name: value} of the items read by the probe, and the
    probe's failure lines."""
    lines = t.run_probe("leaves", *items)
    out = {}
    for l in lines:
        if l.startswith("leaf "):
            name, value = l[5:].split(" = ", 1)
            out[name] = value
    return out, [l for l in lines if " failed" in l]


def mms_name(reference, fc):
    """SG1PROT/PTOC1.CorCrv.crvPts[2].yVal of FC SG as the probe names the
    leaf: SG1PROT/PTOC1$SG$CorCrv$crvPts$2$yVal."""
    domain, rest = reference.split("/", 1)
    node, path = rest.split(".", 1)
    path = re.sub(r"\[(\d+)\]", r".\1", path)
    return "%s/%s$%s$%s" % (domain, node, fc, path.replace(".", "$"))


def item_of(leaf):
    """The variable a leaf is read alone with: the leaf itself, or the array
    that holds it (an element has no name of its own)."""
    m = re.match(r"^(.*?)\$\d+(\$|$)", leaf)
    return m.group(1) if m else leaf


def expected_settings(t, board, nodes):
    """{mms leaf name: value} of the board's settings of the nodes: SP as
    it is, a setting of the groups (SG, or SE as a file declares it) under
    SG and SE. An object reference's value is None: the board holds it as
    text and answers the empty reference."""
    wanted = {}
    for node in nodes:
        for (reference, fc), (btype, value) in board_values(t, board, node + ".").items():
            value = None if btype == "ObjRef" else value
            if fc == "SP":
                wanted[mms_name(reference, "SP")] = value
            elif fc in ("SG", "SE"):
                wanted[mms_name(reference, "SG")] = value
                wanted[mms_name(reference, "SE")] = value
    return wanted


def check_reads(t, board, nodes, groups, why):
    whole, failed = probe_leaves(t, *nodes)
    t.check(not failed, "%s: whole logical nodes failed: %s" % (why, failed))
    listed = {n: v for n, v in whole.items() if n.split("$")[1] in SETTING_FCS}
    t.check(any("$SG$" in n for n in listed) and any("$SE$" in n for n in listed) and
            any("$SP$" in n and "$SGCB$" not in n for n in listed),
            "%s: the server lists no SP, SG and SE settings: %s" % (why, sorted(listed)))
    sgcb = {n.rsplit("$", 1)[1]: v for n, v in listed.items() if "$SP$SGCB$" in n}
    t.check(sgcb.get("NumOfSG") == str(groups[0]) and sgcb.get("ActSG") == str(groups[1]),
            "%s: the SGCB reads %s, the file gives %d groups, %d active" % (why, sgcb, groups[0], groups[1]))
    model = expected_settings(t, board, nodes)
    settings = {n: v for n, v in listed.items() if "$SGCB$" not in n}
    for name, value in sorted(settings.items()):
        t.check(name in model, "%s: the board holds no setting for the listed leaf %s" % (why, name))
        t.check(name not in model or model[name] is None or same(value, model[name]),
                "%s: %s in the whole node read %s, the board has %s" % (why, name, value, model.get(name)))
    # Each leaf alone (an array element with its array), then each FC
    # component of each node.
    alone, failed = probe_leaves(t, *sorted({item_of(n) for n in listed}))
    t.check(not failed, "%s: reads of single settings failed: %s" % (why, failed))
    components = sorted({"%s$%s" % (n.split("$")[0], n.split("$")[1]) for n in listed})
    by_fc, failed = probe_leaves(t, *components)
    t.check(not failed, "%s: reads of FC components failed: %s" % (why, failed))
    for name, value in sorted(listed.items()):
        t.check(alone.get(name) == value, "%s: %s read alone %s, in the node %s" % (why, name, alone.get(name), value))
        t.check(by_fc.get(name) == value,
                "%s: %s in its FC component read %s, in the node %s" % (why, name, by_fc.get(name), value))
    t.log("%s: %d setting leaves of %s read alone, by FC and in the whole node: %s" % (
        why, len(listed), ", ".join(nodes), ", ".join("%s=%s" % kv for kv in sorted(settings.items()))))
    return settings


def refuse_missing_dotype(t, source):
    """A file whose SDO names a DOType the templates lack is refused; the
    board's last line says which type is the cause."""
    refused = t.start("mainboard-sim missing-dotype.scd",
                      [t.tool("sim"), "--scl", os.path.join(source, "tests", "system", "data", "settings",
                                                            "missing-dotype.scd"),
                       "--run-dir", os.path.join(t.work, "refused-run"), "--address", t.mainboard_address,
                       "--module-address", t.module_address])
    t.check(refused.wait(20) == 1, "a file whose data type tree cannot be built does not end with status 1")
    lines = refused.output()
    t.check(lines and lines[-1] == "mainboard-sim: cannot publish the configuration files: data type tree: the data "
            "type tree database could not be built: phsB of DOType T_WYE refers to DOType T_CMV_B, which does not "
            "exist (SDO at line 32)", "the refusal's last line does not name its cause: %s" % (lines[-1:],))


def run(t):
    if not t.have("mms"):
        t.log("the MMS server is not built into the module: nothing to run")
        return
    source = t.tool("source")
    refuse_missing_dotype(t, source)
    for name, nodes, groups_count, active in FILES:
        why = name
        board = t.start("mainboard-sim " + name,
                        [t.tool("sim"), "--scl", os.path.join(source, "tests", "system", "data", "settings", name),
                         "--run-dir", t.run_dir, "--address", t.mainboard_address,
                         "--module-address", t.module_address])
        board.expect("running;", timeout=30)
        host = t.start_host(extra=["--board-file", os.path.join(source, "examples", "host.cfg"), "--port-move", "always"])
        host.expect(t.expected(), timeout=60)
        host.expect_anywhere("IEC8 First GI completed", timeout=60)
        board.expect("MODULERDY", timeout=30)

        settings = check_reads(t, board, nodes, (groups_count, active), why + " as configured")
        for leaf, value in sorted(CONFIGURED.get(name, {}).items()):
            t.check(leaf in settings and same(settings[leaf], value),
                    "%s: %s reads %s, the file sets %s" % (why, leaf, settings.get(leaf), value))
        # The board changes every numeric setting to a value of its own: the
        # reads follow the board, not what the module held.
        changed = 0
        for node in nodes:
            for (reference, fc), (btype, value) in sorted(board_values(t, board, node + ".").items()):
                if fc not in SETTING_FCS or not re.match(r"^(FLOAT32|INT\d+U?)$", btype):
                    continue
                changed += 1
                new = ("%d.5" % (changed + 10)) if btype == "FLOAT32" else str(changed + 10)
                board.send("set %s %s" % (reference, new))
                board.expect("value %s [%s] = %s" % (reference, fc, new), timeout=5)
        t.check(changed > 0, "%s: no numeric setting to change" % why)
        after = check_reads(t, board, nodes, (groups_count, active), why + " after set")
        t.check(any(not same(after[n], v) for n, v in settings.items() if n in after),
                "%s: no setting read changed after set" % why)

        t.stop_cleanly(host, signal.SIGINT)
        t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
