# A buffered block says where it lost changes. The simulated main board
# changes MMXU1.TotW 600 times as fast as the ComLink takes the reports
# (its `flood` command), BURSTS times, while a client has enabled a
# buffered block over the value (brcbMx01 of brcb-meas.xml, put into the
# sample device here). The module cannot pass every change on: it drops
# reports when its queue from the ComLink is full, and skips those that
# come while it waits for the general interrogation it asked for. The
# client sees the values of each burst in order; a gap is where values are
# missing. Every lost change is counted, and the first entry after each
# gap carries BufOvfl true. An entry after no gap may carry it too: where
# the module lost a report whose value the GI it asked for then brought
# back, it cannot tell that nothing is missing; those are counted.
import os
import re
import signal

BRCB = "PR1PROT/LLN0$BR$brcbMx01"
TOTW = "PR1MEAS/MMXU1.TotW"
BURSTS = int(os.environ.get("DARU_BURSTS", "15"))
CHANGES = 600


def device(t):
    """The sample device with the buffered block of this folder in
    PR1PROT/LLN0; the path of the file written."""
    with open(os.path.join(t.tool("source"), "examples", "relay.scd")) as f:
        scl = f.read()
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "brcb-meas.xml")) as f:
        block = re.sub(r"<!--.*?-->\s*", "", f.read(), flags=re.S)
    at = scl.index("<LogControl")
    path = os.path.join(t.work, "relay-brcb.scd")
    with open(path, "w") as f:
        f.write(scl[:at] + block + scl[at:])
    return path


def split_top(text):
    """The values of a report line, split at the spaces outside braces,
    brackets and quotes."""
    out, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if c == '"':
            quoted = not quoted
        elif not quoted and c in "{[":
            depth += 1
        elif not quoted and c in "}]":
            depth -= 1
        elif not quoted and depth == 0 and c == " ":
            if i > start:
                out.append(text[start:i])
            start = i + 1
    if len(text) > start:
        out.append(text[start:])
    return out


def bits(token):
    """The bits of a "bits(n):HEX" value, first bit first."""
    m = re.match(r"bits\((\d+)\):([0-9A-F]*)$", token)
    count, data = int(m.group(1)), bytes.fromhex(m.group(2))
    return [bool(data[i // 8] & (0x80 >> (i % 8))) for i in range(count)]


def entries(lines):
    """The entries of the block's reports, in order: (SqNum, BufOvfl,
    EntryID, TotW's mag.f or None)."""
    out = []
    for line in lines:
        if not line.startswith("report /RPT: "):
            continue
        v = split_top(line[len("report /RPT: "):])
        opt = bits(v[1])
        i = 2
        seq = bufovfl = entry_id = None
        if opt[1]:
            seq = int(v[i])
            i += 1
        if opt[2]:
            i += 1
        if opt[4]:
            i += 1
        if opt[6]:
            bufovfl = v[i] == "true"
            i += 1
        if opt[7]:
            entry_id = v[i]
            i += 1
        if opt[8]:
            i += 1
        if opt[9]:
            i += 2
        included = bits(v[i])
        i += 1
        if opt[5]:
            i += sum(included)
        value = None
        if included[0]:
            # TotW {instMag {i, f}, mag {i, f}, range, q, t}
            m = re.match(r"\{\{[^{}]*\}, \{[^{}]*?([-0-9.e+]+)\}", v[i])
            value = float(m.group(1)) if m else None
        out.append((seq, bufovfl, entry_id, value))
    return out


def run(t):
    if not t.have("mms"):
        t.log("the MMS server is not built into the module: nothing to run")
        return
    scl = device(t)
    source = t.tool("source")
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address,
                                      "--records", os.path.join(source, "examples", "records")])
    board.expect("running;", timeout=30)
    host = t.start_host(extra=["--board-file", os.path.join(source, "examples", "host.cfg"), "--port-move", "always"])
    host.expect_anywhere("IEC8 First GI completed", timeout=90)
    client = t.start("mmsclient", [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                   "report", BRCB, "100000"])
    client.expect(BRCB + " enabled", timeout=30)

    seen = 0  # entries taken into earlier bursts
    total_lost = total_gaps = 0
    unflagged = []  # bursts with a gap whose next entry has no BufOvfl
    spare = 0  # entries with BufOvfl after no gap
    for burst in range(1, BURSTS + 1):
        board.send("flood %s %d" % (TOTW, CHANGES))
        board.expect("flood done:", timeout=120)

        def last_value():
            got = entries(client.output())[seen:]
            return got if got and got[-1][3] == float(CHANGES) else None

        got = t.wait_until(last_value, 60, lambda: "burst %d: the last value %d never reached the client" % (
            burst, CHANGES), every=0.05)
        seen += len(got)
        values = [e[3] for e in got]
        t.check(all(v is not None for v in values), "burst %d: an entry without TotW: %s" % (burst, got))
        t.check(all(a < b for a, b in zip(values, values[1:])), "burst %d: values out of order: %s" % (burst, values))
        # A gap: values missing before an entry (the burst's first value is 1).
        lost, gaps, wrong, flagged = 0, 0, [], 0
        previous = 0.0
        for seq, bufovfl, entry_id, value in got:
            missing = int(value - previous - 1)
            lost += missing
            gaps += 1 if missing > 0 else 0
            if missing > 0 and not bufovfl:
                wrong.append("SqNum %s value %g after %d lost" % (seq, value, missing))
            flagged += 1 if bufovfl and missing == 0 else 0
            previous = value
        t.check(lost == CHANGES - len(got), "burst %d: %d lost counted, %d entries" % (burst, lost, len(got)))
        t.log("burst %d: %d entries, %d changes lost in %d gap(s), %d BufOvfl after no gap%s" % (
            burst, len(got), lost, gaps, flagged, "; no BufOvfl at " + ", ".join(wrong) if wrong else ""))
        if wrong:
            unflagged.append(burst)
        spare += flagged
        total_lost += lost
        total_gaps += gaps
    t.log("%d bursts: %d changes lost in %d gaps, %d BufOvfl after no gap" % (BURSTS, total_lost, total_gaps, spare))
    t.check(not unflagged, "BufOvfl is not on the first entry after each gap in bursts %s" % unflagged)
    client.stop(signal.SIGINT)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
