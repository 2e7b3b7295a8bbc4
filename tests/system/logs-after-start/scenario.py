# After a start the seven logs exist in the run directory and the independent
# log decoder lists their entries; after a second start in the same run
# directory the entries of the first are still there.
import signal
import subprocess
import sys
import time

LOGS = [
    "/dynfs/hd2/log/History.Log",
    "/dynfs/hd2/log/Boot.Log",
    "/dynfs/hd2/log/Startup.Log",
    "/dynfs/hd2/log/Config.Log",
    "/dynfs/hd2/log/Service.Log",
    "/dynfs/hd2/log/Security.Log",
    "/tffs0/ramdisk/Com.Log",
]


def decode(t, log):
    """The entries the decoder lists, one line each."""
    result = subprocess.run([sys.executable, t.tool("logdecode"), t.path(log)],
                            capture_output=True, text=True, timeout=20)
    t.check(result.returncode == 0, "decoder refuses %s (status %d): %s"
            % (log, result.returncode, result.stderr.strip()))
    return result.stdout.splitlines()


def start_and_stop(t):
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    deadline = time.monotonic() + 10
    missing = LOGS
    while missing and time.monotonic() < deadline:
        missing = [log for log in LOGS if not _exists(t.path(log))]
        if missing:
            time.sleep(0.2)
    t.check(not missing, "log files missing after the start: %s" % ", ".join(missing))
    listing = settled(t)
    t.stop_cleanly(host, signal.SIGINT)
    return listing


def settled(t):
    """The decoded logs once the log tasks have written what the start handed
    them: every file decodes and no listing changes over half a second of
    polls (bounded)."""
    deadline = time.monotonic() + 15
    last, same_since = None, None
    while True:
        now = {log: _listing(t, log) for log in LOGS}
        if None not in now.values():
            if now != last:
                last, same_since = now, time.monotonic()
            elif time.monotonic() - same_since >= 0.5:
                return now
        if time.monotonic() > deadline:
            return {log: decode(t, log) for log in LOGS}  # fails on a file that does not decode
        time.sleep(0.1)


def _listing(t, log):
    result = subprocess.run([sys.executable, t.tool("logdecode"), t.path(log)],
                            capture_output=True, text=True, timeout=20)
    return result.stdout.splitlines() if result.returncode == 0 else None


def _exists(path):
    try:
        with open(path, "rb"):
            return True
    except OSError:
        return False


def run(t):
    first = start_and_stop(t)
    for log, entries in first.items():
        t.log("%s: %d entries" % (log, len(entries)))
        for line in entries[:5]:
            t.log("    " + line)
    second = start_and_stop(t)
    for log in LOGS:
        t.check(second[log][:len(first[log])] == first[log],
                "%s lost entries of the first run:\n  first: %s\n  second: %s"
                % (log, first[log], second[log]))
