# Mode parameter 1 of the start-up server's registration reply empties the
# module's logs at start: 1 every non-empty log but "LLN0_Security_Log", 6
# every one. A first start (mode parameter 0) fills the logs and the script
# adds an entry to the Security and Startup logs, written from the file
# layout; then
# each restart over the same files shows which of the first start's entries
# are left (read by the independent decoder).
import os
import signal
import struct
import subprocess
import sys
import time

LOGS = {
    "History": "/dynfs/hd2/log/History.Log",
    "Boot": "/dynfs/hd2/log/Boot.Log",
    "Startup": "/dynfs/hd2/log/Startup.Log",
    "Config": "/dynfs/hd2/log/Config.Log",
    "Service": "/dynfs/hd2/log/Service.Log",
    "Security": "/dynfs/hd2/log/Security.Log",
    "Com": "/tffs0/ramdisk/Com.Log",
}


def listing(t, log):
    result = subprocess.run([sys.executable, t.tool("logdecode"), t.path(log)],
                            capture_output=True, text=True, timeout=20)
    return result.stdout.splitlines() if result.returncode == 0 else None


def settled(t):
    """Every log's entries once no listing has changed for half a second."""
    last, since = None, None
    deadline = time.monotonic() + 20
    while True:
        now = {name: listing(t, path) for name, path in LOGS.items()}
        if None not in now.values():
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 0.5:
                return now
        t.check(time.monotonic() < deadline, "the logs never settled: %s" % now)
        time.sleep(0.1)


def start(t, mode_parameter1):
    board = t.start_sample_mainboard(extra=["--mode-parameter1", str(mode_parameter1), "--time-sync-period", "0"])
    board.expect_anywhere("(mode parameter 1: %d)" % mode_parameter1, timeout=10)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    logs = settled(t)
    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, timeout=10)
    return logs


def add_entry(t, name, text):
    """Appends one text entry to a log file that has not wrapped: control
    record (big-endian) u16 version 2, u16 length 22, u32 next, oldest,
    commit, end mark, newest id; an entry is u16 size, u16 type, u32
    seconds, u32 fraction<<8|quality, u32 id, body. The file grows as
    entries come."""
    path = t.path(LOGS[name])
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        version, length, nxt, oldest, commit, end, newest = struct.unpack(">HHIIIII", data[:24])
        t.check(oldest <= nxt and commit == nxt, "%s has wrapped or is damaged" % name)
        body = text.encode() + b"\0"
        entry = struct.pack(">HHIII", 16 + len(body), 1, int(time.time()), 0, newest + 1) + body
        data[nxt:nxt + len(entry)] = entry
        if end == nxt:
            end = nxt + len(entry)
        nxt += len(entry)
        data[:24] = struct.pack(">HHIIIII", version, length, nxt, oldest, nxt, end, newest + 1)
        f.seek(0)
        f.write(data)
    entries = listing(t, LOGS[name])
    t.check(entries is not None and any(text in line for line in entries),
            "%s does not list the added entry: %s" % (name, entries))
    return entries


def run(t):
    first = start(t, 0)
    for name, entries in first.items():
        t.log("%s: %d entries after the first start" % (name, len(entries)))
    # The start writes into the Com log; two more get an entry each.
    for name in ("Security", "Startup"):
        first[name] = add_entry(t, name, "%s entry of the first start" % name)
    t.check(first["Com"], "the Com log is empty after a start")

    def left_of_first(now):
        return {name: [line for line in first[name] if line in now[name]] for name in LOGS}

    kept = left_of_first(start(t, 1))
    for name in LOGS:
        if name == "Security":
            t.check(kept[name] == first[name], "mode parameter 1 emptied the Security log: %s" % kept[name])
        else:
            t.check(not kept[name], "mode parameter 1 left %s with entries of the first start: %s"
                    % (name, kept[name]))

    second = start(t, 0)
    second["Startup"] = add_entry(t, "Startup", "Startup entry of the third start")
    t.check(second["Security"] and second["Com"], "no entries to empty: %s" % second)
    now = start(t, 6)
    for name in LOGS:
        left = [line for line in second[name] if line in now[name]]
        t.check(not left, "mode parameter 6 left %s with entries of the start before: %s" % (name, left))
