# The module's MMS server under clients that misbehave, with the kit's
# client against the module started on the simulated main board: a fifth
# association is refused while four are held; five TCP connections that
# never send do not keep a real client out (it associates at once); an
# association that ends with a request outstanding, by an ACSE abort or by
# a plain TCP close, leaves the server serving the others and new ones.
# The host moves the MMS port (102 to 10102) in this scenario.
import os
import re
import signal

# An association beside silent connections must not wait for their
# time-outs (seconds); this bound is far below them.
AT_ONCE_MS = 1000


def probe(t, port, *command):
    p = t.start("probe " + command[0], [t.tool("probe"), "-a", t.module_address, "-p", str(port)] + list(command))
    status = p.wait(40)
    lines = p.output()
    t.check(status == 0, "probe %s failed: %s" % (" ".join(command), lines[-1] if lines else "no output"))
    return lines


def run(t):
    board = t.start_sample_mainboard()
    # The host moves port 102 here as it does where it may not bind it.
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                               "--port-move", "always"])
    host.expect(t.expected(), timeout=60)
    port = t.mms_port()
    t.check(port == 10102, "the MMS port was not moved to 10102 but is %d" % port)

    lines = probe(t, port, "fifth")
    refused = [l for l in lines if l.startswith("fifth refused: ")]
    t.check(refused == ["fifth refused: transport disconnected (DR)"], "fifth association: %s" % lines)
    t.check("after a release: associated and served" in lines, "no association after a release: %s" % lines)

    lines = probe(t, port, "silent", "5")
    took = [re.match(r"associated beside 5 silent connections in (\d+) ms", l) for l in lines]
    took = [int(m.group(1)) for m in took if m]
    t.check(len(took) == 1, "no association beside the silent connections: %s" % lines)
    t.log("association beside five silent connections took %d ms" % took[0])
    t.check(took[0] < AT_ONCE_MS, "the association waited %d ms for the silent connections" % took[0])

    lines = probe(t, port, "abort")
    for how in ("ACSE abort", "TCP close"):
        t.check("staying client served after the %s" % how in lines, "after the %s: %s" % (how, lines))
    t.check("new client associated and served" in lines, "no new association after the ends: %s" % lines)

    # The server is still whole: one more ordinary session.
    lines = probe(t, port, "fifth")
    t.check("after a release: associated and served" in lines, "the server stopped serving: %s" % lines)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
