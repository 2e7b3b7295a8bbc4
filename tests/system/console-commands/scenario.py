# The console path: lines on daru-host's standard input set the console
# command word, the module's "RtpConsole" task carries the command out and
# answers on the console; "quit" ends the host cleanly.
import os
import time


def command(host, line, first, *more):
    """Sends the command until the module takes it, then waits for the rest
    of its answer. The console task clears the command word just after each
    answer, so a command written in between is cleared with it and never
    answered: it is written again (bounded) rather than after a fixed pause."""
    deadline = time.monotonic() + 20
    while True:
        host.send(line)
        if host.try_expect(first, timeout=2) is not None:
            break
        if time.monotonic() > deadline:
            raise AssertionError("'%s' not answered with '%s'" % (line, first))
    if more:
        host.expect(list(more), timeout=10)


def run(t):
    host = t.start_host()
    host.expect(t.expected(), timeout=20)

    command(host, "rtp 1", "RtpTaskSpyStart command")
    command(host, "rtp 2", "RtpActualTraceItem command: ")
    command(host, "rtp 3", "RtpTaskSpyWriteoutBuffer command", "+++ RTP TaskSpy Trace written +++")
    for name in ("/tffs0/com/TaskSpyTrace.bin", "/tffs0/com/TaskSpyBin.cfg"):
        t.check(os.path.isfile(t.path(name)), "TaskSpy did not write " + name)
    t.check(os.path.getsize(t.path("/tffs0/com/TaskSpyBin.cfg")) > 0, "TaskSpyBin.cfg is empty")
    command(host, "rtp 77", "Unknown command")
    command(host, "rtp seven", "host: 'rtp' needs a number")
    # The word is back at 0 after each command: a later one is still taken.
    command(host, "rtp 2", "RtpActualTraceItem command: ")

    host.send("quit")
    t.wait_clean_exit(host, timeout=5, last_line="host: stopped")
