# A boot stage that did not finish fails the first level, and its verdict's
# reboot request ends the start. The board description says MOUNTREADY was
# never reached: the first-level check finds the states short of the expected
# set (5106), prints "[Base] Hardware initialization failed!" and asks for a
# reboot (3524, response 1). daru-host keeps the module running, yet the
# start is over: no second level follows (although the main board's start-up
# server reaches DCFPARSED and RUNNING), the module is never ready and the
# main board never sees MODULERDY. The start-up trace copy ends with the
# verdict: "console.save" holds the start up to it, and no later trace line
# of the process (the console's "rtp 4") reaches "console.txt".
import os
import signal

CONSOLE = "/tffs0/ramdisk/console.txt"
SAVED = "/tffs0/ramdisk/console.save"
TRACE = "---TRACE--- : "
# Lines that only the second level and the end of a whole start print.
SECOND_LEVEL = ("[Base] DCF has been parsed. Begin of 2nd level startup.", "Initializing DTT",
                "2nd level", "[Base] Module ready.", "finished successfully")


def board_file(t):
    """examples/host.cfg with the boot stages up to NFSREADY only."""
    with open(os.path.join(t.tool("source"), "examples", "host.cfg")) as f:
        lines = f.read().splitlines()
    t.check(any(l.startswith("startstates = 1,2,3,4,5") for l in lines), "host.cfg lists other boot stages")
    lines = ["startstates = 1,2,3,4" if l.startswith("startstates") else l for l in lines]
    path = os.path.join(t.work, "no-mount.cfg")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def run(t):
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--board-file", board_file(t)])
    host.expect(t.expected(), timeout=90)
    t.wait_reported(5106, timeout=10)
    t.wait_reported(3524, timeout=10)
    host.expect_anywhere("host: the module asks for a reboot (error 3524)", timeout=10)
    output = host.output()
    t.check(any("[Base] MOUNTREADY" in l and l.rstrip().endswith("not set") for l in output),
            "the state table does not show MOUNTREADY not set")

    # The start-up server goes on to the states that would release the
    # second level; the module's start has ended before them.
    host.expect_anywhere("CStartupClient: Server reached state DCFPARSED", timeout=30)
    host.expect_anywhere("CStartupClient: Server reached state RUNNING", timeout=30)
    t.check(host.try_expect(SECOND_LEVEL[0], 3) is None, "the second level ran after the reboot request")
    lines = [l.split(TRACE, 1)[1] for l in host.output() if TRACE in l]
    for text in SECOND_LEVEL:
        t.check(not any(text in l for l in lines), "a line of the second level: %r" % text)
    t.check(not any("MODULERDY" in l for l in board.output()), "the main board was told MODULERDY")

    # The saved copy holds the start up to its verdict; the copy has ended.
    with open(t.path(SAVED), errors="replace") as f:
        saved = f.read()
    t.check("--> Reading UBR succeeded" in saved and "[Base] Hardware initialization failed!" in saved,
            "console.save lacks the start and its verdict")
    with open(t.path(CONSOLE), errors="replace") as f:
        copy = f.read()
    t.check("[Base] 1st level com startup ends with the reboot request; the module is not ready." in copy,
            "console.txt lacks the end of the start")
    t.check_console_copy_ended(host)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
