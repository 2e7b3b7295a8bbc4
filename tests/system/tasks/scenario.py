# While the module runs, its tasks are Linux threads named after them
# (/proc/<pid>/task/*/comm; Linux keeps at most 15 characters of a name).
import signal
import time

# Tasks that run once the start sequence has shown its console lines.
TASKS = [
    "RtpConsole",     # console commands
    "MemMgntDARU",    # memory manager
    "tServiceTask",   # service system
    "tTraceMsg",      # trace manager
    "comTunnel",      # ComMessages dispatcher
    "trcTunnelH",     # trace tunnel handler
    "tCTmrCtrl",      # timer tick
]
# Started by the communication start-up of the module base.
STARTUP_TASKS = [
    "tStartupCl",     # start-up client
    "tSysTime",       # date and time
]


def run(t):
    board = t.start_startup_server() if t.have("modbase") else None
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    tasks = TASKS + (STARTUP_TASKS if t.have("modbase") else [])
    wanted = [name[:15] for name in tasks]
    missing = wanted
    deadline = time.monotonic() + 5
    while missing and time.monotonic() < deadline:
        names = host.thread_names()
        missing = [name for name in wanted if name not in names]
        if missing:
            time.sleep(0.2)
    t.check(not missing, "tasks without a thread of that name: %s (threads: %s)"
            % (", ".join(missing), ", ".join(sorted(set(host.thread_names())))))
    t.log("threads: %s" % ", ".join(sorted(set(host.thread_names()))))
    t.stop_cleanly(host, signal.SIGINT)
    if board is not None:
        board.send("quit")
        t.wait_clean_exit(board, timeout=5)
