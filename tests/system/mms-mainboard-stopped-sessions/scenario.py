# The main board stopped (SIGSTOP) while a new client's association waits
# for its session, and continued (SIGCONT) once the module gave the open up,
# several rounds. The stopped board answers the open when it goes on and
# opens the session then; the module closes that session there again. After
# each round the board's `states` lists the sessions it listed before the
# first (no "IEC61850-8-1" session without a client), and a new client
# associates and reads.
import os
import signal

LEAF = "PR1MEAS/MMXU1$MX$TotW$mag$f"
ROUNDS = 4
ASSOCIATION_SESSION = "IEC61850-8-1"
# The module waits 10 s for the answer to an open.
GIVEN_UP_S = 25


def board_sessions(t, board):
    """The names of the sessions the board's `states` lists, sorted."""
    board.send("states")
    found = board.expect([", sessions ", "general interrogations asked for: "], timeout=10)
    lines = board.output()
    end = max(i for i, l in enumerate(lines) if l == found[1])
    start = max(i for i, l in enumerate(lines[:end]) if l == found[0])
    count = int(found[0].rsplit(" ", 1)[1])
    prefix = "mainboard-sim: session "
    # "session ID NAME, time-out MS ms"
    names = sorted(l[len(prefix):].split(" ", 1)[1].rsplit(", time-out ", 1)[0]
                   for l in lines[start + 1:end] if l.startswith(prefix))
    t.check(len(names) == count, "the board counts %d sessions and lists %s" % (count, names))
    return names


def wait_sessions(t, board, condition, what):
    """The board's sessions once condition(names) holds, asked every half
    second for at most 15 s."""
    last = [None]

    def holds():
        last[0] = board_sessions(t, board)
        return condition(last[0])
    t.wait_until(holds, 15, lambda: "%s: the board lists %s" % (what, last[0]), every=0.5)
    return last[0]


def gave_up(host):
    return sum(1 for l in host.output() if "Unable to create new session" in l)


def read_again(t, timeout=30):
    """A new client associates and reads (retried while the module catches up)."""
    def served():
        lines = t.run_probe("read", LEAF, timeout=40, may_fail=True)
        return any(l.startswith("read %s = " % LEAF) for l in lines)
    t.wait_until(served, timeout, "no new association reads after the main board went on", every=0.5)


def run(t):
    started = t.start_sample_mms()
    if started is None:
        return
    board, host = started
    read_again(t)
    before = wait_sessions(t, board, lambda names: ASSOCIATION_SESSION not in names,
                           "the client's association left its session")
    t.log("sessions on the board before the stops: %s" % before)

    for round_ in range(1, ROUNDS + 1):
        given_up = gave_up(host)
        os.kill(board.pid, signal.SIGSTOP)
        t.log("round %d: main board stopped" % round_)
        waiting = t.start("probe read %d" % round_, [t.tool("probe"), "-a", t.module_address, "-p",
                                                     str(t.mms_port()), "read", LEAF])
        t.wait_until(lambda: gave_up(host) > given_up, GIVEN_UP_S,
                     "round %d: the new association did not give its session up" % round_, every=0.2)
        os.kill(board.pid, signal.SIGCONT)
        t.log("round %d: main board running again" % round_)
        waiting.wait(40, "the client that waited for its session")
        read_again(t)
        # The session the late answer opened is closed again.
        wait_sessions(t, board, lambda names: names == before,
                      "round %d: before the stops %s" % (round_, before))
        t.log("round %d: the board lists the sessions it listed before" % round_)

    t.stop_cleanly(host, signal.SIGINT, timeout=20)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
