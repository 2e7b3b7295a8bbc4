# A damaged ComObj file: the main board publishes its settings, then the IEC
# 61850 protocol object is damaged before the module reads the file: one
# byte of its first line flipped, the file cut after its key line, the file
# cut after its first line. The module keeps the objects before the damage
# and reports the line that stopped the reading with its number (error
# 906); it says, on the console and in an error report (908), which
# configured protocol it cannot start and why, the ComObj step fails, the
# verdict asks for a reboot (3526) and the start ends there: the module
# never says it is ready and the main board never sees MODULERDY, where it
# used to say "succeeded: 3 Entries found." and then "[Base] Module ready."
# without its MMS server.
import os
import signal

COMOBJ = "/main/ram/cfg/ComObj_F.cfg"


def damage_flip(lines, first):
    lines[first] = "<CxmObj>"
    return lines, first + 1, '"<CxmObj>"'


# A cut file still ends its last line: the reader takes the last character
# of every line for its line feed.
def damage_cut_after_key(lines, first):
    return lines[:first + 3] + [""], first + 4, "ends inside an object"


def damage_cut_after_first_line(lines, first):
    return lines[:first + 1] + [""], first + 2, "ends inside an object"


CASES = [
    ("first line flipped", damage_flip, "IEC61850_8_1"),
    ("cut after its key", damage_cut_after_key, "IEC61850_8_1"),
    ("cut after its first line", damage_cut_after_first_line, None),
]


def run(t):
    for number, (name, damage, protocol) in enumerate(CASES):
        t.log("case: " + name)
        t.run_dir = os.path.join(t.work, "run-%d" % number)
        os.makedirs(t.run_dir)
        board = t.start_sample_mainboard()
        path = t.path(COMOBJ)
        with open(path) as f:
            lines = f.read().split("\n")
        key = lines.index("  Key=IEC61850_8_1")
        t.check(lines[key - 2] == "<ComObj>", "the protocol object does not begin two lines above its key")
        lines, line_number, text = damage(lines, key - 2)
        with open(path, "w") as f:
            f.write("\n".join(lines))

        host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
        host.expect(["[Base] DCF has been parsed. Begin of 2nd level startup.",
                     "Initialization of ComObj-file failed: 3 Entries found before line %d, which cannot be read."
                     % line_number], timeout=60)
        if protocol is not None:
            said = ("[Base] Protocol %s is configured but not started: its settings in %s from line %d on cannot "
                    "be read!" % (protocol, COMOBJ, key - 1))
        else:
            said = ("[Base] The settings in %s from line %d on cannot be read: no protocol configured there is "
                    "started!" % (COMOBJ, key - 1))
        host.expect([said, "[Base] COMOBJEVALUATED      not set", "[Base] Parameterization failed!",
                     "[Base] 2nd level com startup ends with the reboot request; the module is not ready."],
                    timeout=60)
        t.wait_reported(3526, timeout=10)
        with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
            errors = f.read()
        report = "%s line %d cannot be read: %s" % (COMOBJ, line_number, text) if text.startswith('"') else text
        t.check(report in errors, "the error log lacks %r" % report)
        t.check("ErrID[908]" in errors and said[len("[Base] "):] in errors, "the error log lacks %r" % said)
        # The start is over: nothing may declare the module ready later.
        t.check(host.try_expect("[Base] Module ready.", 5) is None, "the module says it is ready")
        t.check(not any("MODULERDY" in l for l in board.output()), "the main board was told MODULERDY")
        t.check(not any("Initialization of ComObj-file succeeded" in l for l in host.output()),
                "the damaged file passed as read")
        t.stop_cleanly(host, signal.SIGINT)
        t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
