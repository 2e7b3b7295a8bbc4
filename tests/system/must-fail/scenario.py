# Meant to fail (registered so): the console lines of expected.txt do appear,
# but not in that order, and the harness must say so.
import signal


def run(t):
    host = t.start_host()
    try:
        host.expect(t.expected(), timeout=8)
    finally:
        t.stop_cleanly(host, signal.SIGINT)
