# Every failure switch of the simulated main board, one case each, and the
# module's reaction: a planned module of another type forces the fallback;
# ACSI answers that are dropped, late (beyond the module's 50 ms for its own
# writes), refused, sent after the time-out or with another time stamp fail
# those writes with their result while the start goes on; a ComLink handshake
# with the wrong key or without an answer ends the second level at the link;
# a closed ComLink and a restarted main board are reconnected; a forced
# fallback reaches the host's start-up signal 16; a silent start-up server is
# detected. The refusal of a control needs an MMS client's control and is
# not among them.
import os
import signal
import time

GI_DONE = "IEC8 First GI completed"
SECOND_LEVEL_OK = "[Base] 2nd level com startup successful."

# name, board arguments, commands before the module starts, commands once the
# first GI is complete, lines the module prints (in any order against each
# other), lines the board prints after the commands
CASES = [
    ("wrong module type", ["--module-type", "OTHER-PCB"], [], [],
     ["[Base] Module not parameterized at Port F!", "[Base] Force the module into fallback mode!"], []),
    ("answers dropped", [], ["drop 2"], [],
     ["[Base] SetChHealth failed for channel1.", "[Base] sendRDY:: SetDataValues returns 12! Path:'900/1'",
      SECOND_LEVEL_OK, GI_DONE], []),
    ("answers late", [], ["delay 200 1"], [],
     ["[Base] Setting of channel1 Health failed. Path:'900/2' Val=1", SECOND_LEVEL_OK, GI_DONE], []),
    ("answers refused", [], ["fault refuse 3 2"], [],
     ["[Base] SetChHealth failed for channel1.", "[Base] sendRDY:: SetDataValues returns 3! Path:'900/1'",
      SECOND_LEVEL_OK, GI_DONE], []),
    ("answers with another time stamp", [], ["fault wrongtime 1"], [],
     ["[Base] SetChHealth failed for channel1.", SECOND_LEVEL_OK, GI_DONE], []),
    ("answers sent after the time-out", [], ["fault late 300 1"], [],
     ["[Base] Setting of channel1 Health failed. Path:'900/2' Val=1", SECOND_LEVEL_OK, GI_DONE], []),
    ("ComLink handshake with a wrong key", [], ["handshake wrongkey"], [],
     ["--> Initialization Comlink SCSM failed"], []),
    ("ComLink handshake unanswered", [], ["handshake silent"], [],
     ["--> Initialization Comlink SCSM failed"], []),
    ("ComLink closed", [], [], ["close"], [GI_DONE], ["ComLink connection closed"]),
    ("main board restart", [], [], ["restart"], [GI_DONE],
     ["restart: ComLink and ComMessages dropped, start-up states cleared"]),
    ("forced fallback", [], [], ["fallback"],
     [GI_DONE, "CStartupClient: Server reached state FORCE_COM_FALLBACK",
      "host: start-up signal 16 (FORCE_COM_FALLBACK)"], ["FORCE_COM_FALLBACK set in the start-up states"]),
    ("silent start-up server", [], [], ["silent"],
     [GI_DONE, "CStartupClient: Server Timeout detected"], ["start-up server silent"]),
]


def wait_links(t, board, timeout=20):
    """Polls the board until the module has both links again."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        board.send("states")
        if board.try_expect("ComLink connected, ComMessages connected", 1.0) is not None:
            return
    t.fail("the module did not connect again within %d s" % timeout)


def run(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    host_cfg = os.path.join(t.tool("source"), "examples", "host.cfg")
    for number, (name, args, before, after, module_lines, board_lines) in enumerate(CASES):
        t.log("case: " + name)
        t.run_dir = os.path.join(t.work, "run-%d" % number)
        os.makedirs(t.run_dir)
        board = t.start("mainboard-sim (%s)" % name,
                        [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir, "--address", t.mainboard_address,
                         "--module-address", t.module_address, "--time-sync-period", "0"] + args)
        board.expect("running;", timeout=30)
        for command in before:
            board.send(command)
        host = t.start_host(extra=["--board-file", host_cfg])
        if after:
            host.expect_anywhere(GI_DONE, timeout=60)
            for command in after:
                board.send(command)
        for line in module_lines:
            host.expect_anywhere(line, timeout=40)
        for line in board_lines:
            board.expect(line, timeout=10)
        if name in ("ComLink closed", "main board restart"):
            wait_links(t, board)
        t.check(not any("Parameterization failed" in l for l in host.output()),
                "%s: the second level failed" % name)
        t.stop_cleanly(host, signal.SIGINT, timeout=10)
        t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
