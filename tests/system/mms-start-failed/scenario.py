# A damaged object directory fails the MMS start, and with it the start of the
# module. The sample main board publishes its IEC8ParDB file; a byte in the
# middle is flipped before the module starts. The 8-1 server's task refuses
# the file (checksum) and ends, so its start function fails: the second
# level says the launch failed, never that it succeeded, and its verdict asks
# for a reboot (3526); the module never says it is ready.
# The start-up trace copy ends with that verdict: "console.save" holds the
# start, and no later trace line of the process (the console's "rtp 4" shows
# the start-up states through the trace) reaches "console.txt".
import glob
import os
import signal

PROTOCOL = "IEC61850_8_1.dfl"
SAVED = "/tffs0/ramdisk/console.save"


def flip_middle(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[len(data) // 2] ^= 0xFF
    with open(path, "wb") as f:
        f.write(bytes(data))


def run(t):
    board = t.start_sample_mainboard()
    files = glob.glob(t.path("/main/hd/cfg/IEC8ParDB_*.bin"))
    t.check(len(files) == 1, "the main board published %s" % files)
    flip_middle(files[0])
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect(["[Base] Protocol %s found in configuration file" % PROTOCOL,
                 "[Base] Launching Protocol %s failed!" % PROTOCOL,
                 "[Base] PROTERROR            set",
                 "[Base] Parameterization failed!",
                 "[Base] 2nd level com startup ends with the reboot request; the module is not ready.",
                 "[Base] File console.txt has been closed."], timeout=90)
    t.wait_reported(3526, timeout=10)
    # The file's refusal, the server task's end and the failed start.
    t.wait_until(lambda: _reported_any(t, (4659, 3970)), 10, "the damaged file was not refused (4659 or 3970)")
    for error in (3986, 1936, 1937):
        t.wait_reported(error, timeout=10)
    output = host.output()
    t.check(not any("successfully launched" in l for l in output), "a launch passed as successful")
    t.check(not any("2nd level com startup successful" in l for l in output), "the second level passed")
    t.check(not any("finished successfully" in l for l in output), "the start passed as finished")
    t.check(host.try_expect("[Base] Module ready.", 3) is None, "the module says it is ready")
    t.check(not any("MODULERDY" in l for l in board.output()), "the main board was told MODULERDY")

    # The saved copy holds the start up to its verdict; the copy has ended.
    with open(t.path(SAVED), errors="replace") as f:
        saved = f.read()
    t.check("[Base] Launching Protocol %s failed!" % PROTOCOL in saved and "[Base] Parameterization failed!" in saved,
            "console.save lacks the failed launch and verdict")
    t.check_console_copy_ended(host)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")


def _reported_any(t, errors):
    path = t.path("/hosttrace/CallError.txt")
    if not os.path.isfile(path):
        return False
    with open(path, errors="replace") as f:
        text = f.read()
    return any("ErrID[%d]" % e in text for e in errors)
