# The HTTPS tunnel is part of the first level: with its port taken by
# another program, the module base waits until the proxy task has tried to
# listen, reports that the proxy did not start and ends the first level with
# ALARM, while the rest of the start goes on. Without the port taken, the
# same start reaches 1st level OK.
import os
import signal
import socket


def start(t, name, port_taken):
    t.run_dir = os.path.join(t.work, name)
    os.makedirs(t.run_dir)
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    board = t.start("mainboard-sim (%s)" % name,
                    [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir, "--address", t.mainboard_address,
                     "--module-address", t.module_address, "--without-protocols", "--time-sync-period", "0"])
    board.expect("running;", timeout=30)
    blocker = None
    if port_taken:
        # The host moves the tunnel's port 443 to 10443 of the module's address.
        blocker = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        blocker.bind((t.module_address, 10443))
        blocker.listen(1)
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    return board, host, blocker


def run(t):
    board, host, blocker = start(t, "taken", True)
    host.expect(t.expected(), timeout=60)
    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, timeout=10)
    blocker.close()

    board, host, _ = start(t, "free", False)
    host.expect(["Initialization HTTP Proxy", "Initialization TraceTunnel",
                 "Initialization ComBase 1st level:=OK"], timeout=60)
    found = any("CHttpProxy::Initialize() failed" in line for line in host.output())
    t.check(not found, "the proxy failed although its port was free")
    t.stop_cleanly(host, signal.SIGINT)
    board.send("quit")
    t.wait_clean_exit(board, timeout=10)
