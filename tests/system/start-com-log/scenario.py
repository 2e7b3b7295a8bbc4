# Which start lines reach the Com log: the whole start with the sample device
# and its 8-1 server, up to "[Base] Module ready.". The Com log, read by the
# independent decoder, holds the lines the start logs (the module's type,
# the protocol found and launched, readiness, the end of the start), each a
# text entry of the Com log (log number 7) with message id 0, type 0x7100;
# no other line the start printed is in it ("Initializing 1ms Timer",
# "Reading UBR", "Initializing Protocol-Mapping...", "[Base] Found Health
# object for ..." and the rest are only printed).
import os
import signal
import subprocess
import sys

COM_LOG = "/tffs0/ramdisk/Com.Log"
TRACE = "---TRACE--- : "
PROTOCOL = "IEC61850_8_1.dfl"
# The lines the start logs, in the order it logs them; readiness may come
# before or after the end of the start (it waits for the first GI).
LOGGED = [
    "[Base] Type of module is SIM-PCB",
    "[Base] Protocol %s found in configuration file" % PROTOCOL,
    "[Base] Protocol %s successfully launched." % PROTOCOL,
    "[Base] Module startup (process mode) finished successfully.",
]
READY = "[Base] Module ready."
TEXT_MESSAGE_ID_0 = "0x7100"  # (7 << 12) | (1 << 8) | 0


def com_log(t):
    """(type, text) of every Com log entry, or None while the file does not decode."""
    result = subprocess.run([sys.executable, t.tool("logdecode"), t.path(COM_LOG)],
                            capture_output=True, text=True, timeout=20)
    if result.returncode != 0:
        return None
    entries = []
    for line in result.stdout.splitlines():
        parts = line.split(" ", 4)
        entries.append((parts[1], parts[4] if len(parts) > 4 else ""))
    return entries


def printed(host):
    """The texts of the trace lines the module printed."""
    return {l.split(TRACE, 1)[1].rstrip("\r") for l in host.output() if TRACE in l}


def run(t):
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect(t.expected(), timeout=90)
    host.expect_anywhere(READY, timeout=60)

    # The log task writes what the start handed it: wait until readiness is there.
    def with_ready():
        entries = com_log(t)
        return entries if entries and any(text == READY for _, text in entries) else None

    entries = t.wait_until(with_ready, 15, "the Com log never held %r" % READY)
    texts = [text for _, text in entries]
    t.log("Com log: %d entries" % len(entries))
    for kind, text in entries:
        t.log("    %s %s" % (kind, text))

    at = 0
    for line in LOGGED:
        t.check(line in texts[at:], "the Com log lacks %r after the lines before it" % line)
        at = texts.index(line, at) + 1
    for kind, text in entries:
        if text in LOGGED or text == READY:
            t.check(kind == TEXT_MESSAGE_ID_0, "%r has the type %s, not a text of message id 0" % (text, kind))
    t.check(texts.count(READY) == 1, "readiness logged %d times" % texts.count(READY))

    # Every other start line is only printed.
    lines = printed(host)
    for needed in ("Initializing 1ms Timer", "Reading UBR", "Initializing Protocol-Mapping...",
                   "[Base] DCF has been parsed. Begin of 2nd level startup."):
        t.check(needed in lines, "the start did not print %r" % needed)
    wrong = [text for text in texts if text in lines and text not in LOGGED and text != READY]
    t.check(not wrong, "printed start lines in the Com log: %s" % wrong)
    t.check(not any(text.startswith("[Base] Found Health object for") for text in texts),
            "the health objects found are in the Com log")

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
