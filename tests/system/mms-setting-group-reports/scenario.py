# Setting-group changes reach the report control blocks. No data set of
# the sample device holds its setting-group control block (an SCL data set
# names data objects), so a client defines one (PR1PROT/LLN0$DS_Sg) and
# links the sample's unbuffered urcbStd01 to it (Resv, DatSet), then enables it.
# The relay's panel (the simulated main board's `sg` command) activates
# another setting group:
# - another client reads the setting-group control block first: that read
#   finds ActSG changed (the module says "actSG changed was 1 is 2"), and
#   the block reports the new ActSG;
# - nobody reads it: the module's own periodic read of the block finds the
#   change and the block reports it.
import os
import re
import signal

SGCB = "PR1PROT/LLN0$SP$SGCB"
URCB = "PR1PROT/LLN0$RP$urcbStd01"
DATA_SET = "PR1PROT/LLN0$DS_Sg"
# The module reads every setting-group control block every 10 s.
POLL_BOUND_S = 30


def reported_groups(lines):
    """ActSG of every report of the block, in order: the SGCB member is
    {NumOfSG, ActSG, EditSG, CnfEdit, LActTm}."""
    out = []
    for line in lines:
        if line.startswith("report /RPT:") and "PR1/Std" in line:
            m = re.search(r"\{(\d+), (\d+), (\d+), (?:true|false), utc:", line)
            if m:
                out.append(int(m.group(2)))
    return out


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started

    def mmsclient(name, *args):
        return t.start(name, [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port())] + list(args))

    def read_sgcb():
        reader = mmsclient("mmsclient read", "read", SGCB)
        t.check(reader.wait(30) == 0, "the read of %s failed" % SGCB)
        line = [l for l in reader.output() if l.startswith(SGCB + " = ")]
        m = re.search(r"= \{(\d+), (\d+), ", line[0]) if line else None
        t.check(m is not None, "no value of %s: %s" % (SGCB, reader.output()))
        return int(m.group(2))

    define = mmsclient("mmsclient define", "define", DATA_SET, SGCB)
    t.check(define.wait(30) == 0, "the data set could not be defined: %s" % define.output())
    client = mmsclient("mmsclient report", "report", URCB, "600", "Resv=bool:true", "DatSet=str:" + DATA_SET)
    client.expect(URCB + " enabled", timeout=30)
    group = read_sgcb()
    t.check(group == 1, "the sample starts in setting group %d" % group)

    # A client's read sees the change first. Should the module's own read
    # come between the panel and the client's read, that read finds nothing
    # new: the panel changes the group again.
    seen_by_read = False
    for attempt in range(3):
        group = 2 if group == 1 else 1
        before = len(reported_groups(client.output()))
        changed = "actSG changed was %d is %d" % (1 if group == 2 else 2, group)
        console = len(host.output())
        board.send("sg PR1PROT %d" % group)
        board.expect("active setting group of PR1PROT now %d" % group, timeout=10)
        t.check(read_sgcb() == group, "the read does not give setting group %d" % group)
        t.wait_until(lambda: group in reported_groups(client.output())[before:], POLL_BOUND_S,
                     lambda: "no report of setting group %d: %s" % (group, reported_groups(client.output())))
        if any(changed in l for l in host.output()[console:]):
            seen_by_read = True
            t.log("setting group %d: first seen by the client's read, and reported" % group)
            break
        t.log("setting group %d: the module's own read came first" % group)
    t.check(seen_by_read, "the module's own read came before the client's three times")

    # Nobody reads: the module's own read finds the change.
    group = 2 if group == 1 else 1
    before = len(reported_groups(client.output()))
    board.send("sg PR1PROT %d" % group)
    board.expect("active setting group of PR1PROT now %d" % group, timeout=10)
    t.wait_until(lambda: group in reported_groups(client.output())[before:], POLL_BOUND_S,
                 lambda: "the module's own read did not report setting group %d: %s" % (
                     group, reported_groups(client.output())))
    t.log("setting group %d: found by the module's own read, and reported" % group)
    t.check(read_sgcb() == group, "the read does not give setting group %d" % group)

    client.stop(signal.SIGINT)
    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
