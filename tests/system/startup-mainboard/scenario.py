# The module's communication start against the main board's start-up server
# and ComLink server on loopback. The main board's ComObj file plans another
# module type than the plugged-in one: the planned-module check fails and
# forces the fallback. Then the failure paths the main board can cause: a
# forced fallback reaches the host's start-up signal 16, and a start-up
# server that stops answering is detected.
import os
import signal
import subprocess
import sys
import time

COMOBJ = """<ComObj>
  Type=None
  Key=Base
  Channel=0
  <Entry>
    Type=FB
    Key=ModuleType
    Value=OTHER-PCB
  </Entry>
</ComObj>
"""

# Lines of the start that the start-up trace copy must hold, in order.
CONSOLE_COPY = [
    "Initializing 1ms Timer",
    "Reading UBR",
    "Initializing IpCfg",
    "Communication startup is running at module",
    "Initialization ComBase",
    "[Base] 1st level com startup successful.",
    "Initialization ComBase 1st level:=OK",
    "[Base] DCF has been parsed. Begin of 2nd level startup.",
    "--> Initialization Comlink SCSM succeeded",
    "Initialization ComBase 2nd level:=ALARM",
]


def check_in_order(t, path, texts):
    t.check(os.path.isfile(path), "no %s" % path)
    with open(path, errors="replace") as f:
        lines = f.read().splitlines()
    at = 0
    for text in texts:
        hit = next((i for i in range(at, len(lines)) if text in lines[i]), None)
        t.check(hit is not None, "%s lacks '%s' (in order)" % (path, text))
        at = hit + 1


# Start lines the Com log must hold, in order: the start logs the failed
# planned-module check, the forced fallback and the end of the start.
COM_LOG = [
    "[Base] Module not parameterized at Port F!",
    "[Base] Force the module into fallback mode!",
    "[Base] Module startup (process mode) finished successfully.",
]
# Start lines that are only printed.
NOT_LOGGED = [
    "Initialization ComBase 1st level:=OK",
    "[Base] DCF has been parsed. Begin of 2nd level startup.",
    "Initialization ComBase 2nd level:=ALARM",
]


def com_log(t):
    """The lines the independent decoder lists for the Com log (None while it does not decode)."""
    path = t.path("/tffs0/ramdisk/Com.Log")
    if not os.path.isfile(path):
        return None
    result = subprocess.run([sys.executable, t.tool("logdecode"), path],
                            capture_output=True, text=True, timeout=20)
    return result.stdout.splitlines() if result.returncode == 0 else None


def com_log_holds(t, texts):
    """True when the independent decoder lists the texts in order in the Com log."""
    lines = com_log(t)
    if lines is None:
        return False
    at = 0
    for text in texts:
        hit = next((i for i in range(at, len(lines)) if text in lines[i]), None)
        if hit is None:
            return False
        at = hit + 1
    return True


def run(t):
    cfg = t.path("/main/ram/cfg/ComObj_F.cfg")
    os.makedirs(os.path.dirname(cfg), exist_ok=True)
    with open(cfg, "w") as f:
        f.write(COMOBJ)
    board = t.start_startup_server()
    acsi = t.start("acsi-server", [t.tool("acsi"), "--address", t.mainboard_address])
    acsi.expect("listening on %s:50016" % t.mainboard_address, timeout=10)
    host = t.start_host()
    host.expect(t.expected(), timeout=40)
    check_in_order(t, t.path("/tffs0/ramdisk/console.txt"), CONSOLE_COPY)
    deadline = time.monotonic() + 10
    while not com_log_holds(t, COM_LOG) and time.monotonic() < deadline:
        time.sleep(0.2)
    t.check(com_log_holds(t, COM_LOG), "the Com log lacks start lines: %s" % COM_LOG)
    logged = [line for line in com_log(t) if any(text in line for text in NOT_LOGGED)]
    t.check(not logged, "printed start lines are in the Com log: %s" % logged)

    # The main board forces the fallback.
    board.send("fallback")
    host.expect(["CStartupClient: Server reached state FORCE_COM_FALLBACK",
                 "host: start-up signal 16 (FORCE_COM_FALLBACK)"], timeout=10)
    # The main board stops answering.
    board.send("silent")
    host.expect("CStartupClient: Server Timeout detected", timeout=30)

    t.stop_cleanly(host, signal.SIGINT)
    for peer in (board, acsi):
        peer.send("quit")
        t.wait_clean_exit(peer, timeout=5)
