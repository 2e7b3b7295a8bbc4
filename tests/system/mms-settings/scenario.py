# Settings of the sample device read by an MMS client through the module:
# the values of FC SP, SG and SE live only on the main board, so every read
# of them is forwarded and answered from the board's model. A setting of a
# protection function (PTOC1: StrVal of FC SP, OpDlTmms of FC SG and its
# editable view SE), a whole FC component and the whole logical node read
# the values that the board's "show" prints, also after the board changed
# them with "set".
import re
import signal

NODE = "PR1PROT/PTOC1"


def board_values(t, board, prefix):
    """{(reference, fc): (basic type, value)} of the board's data attributes
    below prefix, as its "show" command prints them."""
    board.send("show " + prefix)
    end = board.expect(" data attributes", timeout=10)[0]
    lines = board.output()
    at = max(i for i, l in enumerate(lines) if l == end)
    values = {}
    for line in lines[:at]:
        m = re.search(r"  (\S+) \[(\w+)\] (\S+) = (\S*)  path ", line)
        if m and m.group(1).startswith(prefix):
            values[(m.group(1), m.group(2))] = (m.group(3), m.group(4))
    return values


def leaves(t, *items):
    """{mms leaf name: value text} of the items read by the probe; the
    probe's failure lines fail the scenario."""
    lines = t.run_probe("leaves", *items)
    failed = [l for l in lines if " failed" in l]
    t.check(not failed, "reads failed: %s" % failed)
    out = {}
    for l in lines:
        if l.startswith("leaf "):
            name, value = l[5:].split(" = ", 1)
            out[name] = value
    return out


def mms_name(reference, fc):
    """PR1PROT/PTOC1.StrVal.setMag.f of FC SP as MMS names it."""
    domain, rest = reference.split("/", 1)
    node, path = rest.split(".", 1)
    return "%s/%s$%s$%s" % (domain, node, fc, path.replace(".", "$"))


def same(a, b):
    try:
        return abs(float(a) - float(b)) < 1e-4
    except ValueError:
        return a == b


def check_settings(t, board, why):
    model = board_values(t, board, NODE + ".")
    settings = {k: v for k, v in model.items() if k[1] in ("SP", "SG")}
    t.check(settings, "the board shows no settings of %s" % NODE)
    # Each setting alone, its FC component, the whole node.
    wanted = {}
    for (reference, fc), (_, value) in settings.items():
        wanted[mms_name(reference, fc)] = value
        # Outside an edit the editable view shows the active group's values.
        if fc == "SG":
            wanted[mms_name(reference, "SE")] = value
    got = leaves(t, *sorted(wanted))
    for name, value in sorted(wanted.items()):
        t.check(name in got and same(got[name], value),
                "%s: %s read %s, the board has %s" % (why, name, got.get(name), value))
    fcs = sorted({n.split("$")[1] for n in wanted})
    whole = leaves(t, *["%s$%s" % (NODE, fc) for fc in fcs])
    node = leaves(t, NODE)
    for name, value in sorted(wanted.items()):
        t.check(name in whole and same(whole[name], value),
                "%s: %s in its FC component read %s, the board has %s" % (why, name, whole.get(name), value))
        t.check(name in node and same(node[name], value),
                "%s: %s in the whole node read %s, the board has %s" % (why, name, node.get(name), value))
    t.log("%s: %d settings read alone, by FC and in the whole node: %s" % (
        why, len(wanted), ", ".join("%s=%s" % kv for kv in sorted(wanted.items()))))
    return settings


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    board.expect("MODULERDY", timeout=30)

    settings = check_settings(t, board, "as configured")

    # The board changes a setting of each FC: the next reads show it.
    for (reference, fc), (btype, value) in sorted(settings.items()):
        new = "2.5" if btype.startswith("FLOAT") else "150"
        board.send("set %s %s" % (reference, new))
        board.expect("value %s [%s] = %s" % (reference, fc, new), timeout=5)
    changed = check_settings(t, board, "after set")
    for key, value in settings.items():
        t.check(changed[key] != value, "the board did not change %s" % (key,))

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
