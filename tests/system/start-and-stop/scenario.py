# The module starts, idles and ends cleanly on SIGINT; started again over the
# files of the first run, it does the same and ends cleanly on SIGTERM.
import signal
import time


def start_idle_stop(t, signo):
    board = t.start_startup_server() if t.have("modbase") else None
    host = t.start_host()
    host.expect(t.expected(), timeout=20)
    if t.have("modbase"):
        host.expect(t.expected("expected-startup.txt"), timeout=20)
    time.sleep(1.5)  # idling: still alive, nothing else is asked of it
    t.check(host.running(), "daru-host ended while idling")
    t.stop_cleanly(host, signo, timeout=5,
                   last_line="host: stopped (%s)" % signal.Signals(signo).name)
    if board is not None:
        board.send("quit")
        t.wait_clean_exit(board, timeout=5)


def run(t):
    start_idle_stop(t, signal.SIGINT)
    start_idle_stop(t, signal.SIGTERM)
