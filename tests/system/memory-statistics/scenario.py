# After a start of the sample module, the memory manager's statistics (the
# kernel side's command 0, which the host sends with "memmgnt 0") list the
# consumers of the document library and of the MMS kit: document nodes and
# the kit's blocks come from the pools. The same start shows the ComLink
# SCSM registering at the ComBase and the setting-group control block of
# the sample's directory.
import os
import re
import signal


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    host.expect_anywhere("[SCSM requested for registration to the ComBase]", timeout=10)
    host.expect_anywhere("One sgcb Found at ", timeout=10)

    host.send("memmgnt 0")
    host.expect("|| Pool  9 ||", timeout=10)
    # One consumer row: "|| name || id || current || peak || new() || efficiency ||".
    rows = {}
    pattern = re.compile(r"^\|\|\s+(\S+) \|\|\s+(\d+) \|\|\s+(-?\d+) \|\|\s+(\d+) \|\|")

    def collected():
        for line in host.output():
            m = pattern.match(line.strip())
            if m:
                rows.setdefault(m.group(1), []).append(int(m.group(4)))
        return "DCLLIB" in rows and "COM_IEC8_MMS" in rows

    t.wait_until(collected, 10, lambda: "the statistics list no DCLLIB and COM_IEC8_MMS rows: %s" % sorted(rows))
    t.check(max(rows["DCLLIB"]) > 0, "document nodes booked no memory")
    t.check(max(rows["COM_IEC8_MMS"]) > 0, "the MMS kit booked no memory")
    t.wait_until(lambda: os.path.isfile(t.path("/ram0/memPoolStats_C.csv")), 10,
                 "no statistics file /ram0/memPoolStats_C.csv")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
