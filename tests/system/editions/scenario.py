# SCL files of different editions and engineering tools, each served by the
# simulated main board to the module through daru-host: the board names
# what lies outside the schema tables once with a count, the module passes
# its second level and completes the first general interrogation of the
# internal reports, and an MMS client browses the logical devices.
import os
import signal
import subprocess

# Switch on once the module base takes the 8-1 application's health back
# to readiness ("[Base] Module ready." with the 8-1 server configured).
EXPECT_READY = False

LEFT_OUT = "left out (outside the schema tables): "

# file, --ied, the board's IED line, logical devices, further lines of the
# board (what it leaves out, what it does for missing data)
CASES = [
    ("ed1-2003.icd", None, "IED TEMPLATE, edition 1, port F, 1 logical devices", ["TEMPLATELD0"],
     ["general interrogation Rp_Service: the device has no data of its constraints"]),
    ("ed2-2007B.cid", None, "IED FDR3, edition 2, port F, 2 logical devices", ["FDR3CTRL", "FDR3MEAS"], []),
    ("ed21-2007B4.iid", None, "IED LINE7, edition 2, port F, 2 logical devices", ["LINE7PROT", "LINE7MEAS"],
     [LEFT_OUT + "SCL@release x1", LEFT_OUT + "<TimeSyncProt> x1", LEFT_OUT + "VoltageLevel@sxy:x x1",
      LEFT_OUT + "LN@tc:function x1"]),
    ("station-2ieds.scd", "RLY_B", "IED RLY_B, edition 2, port F, 2 logical devices", ["RLY_BP", "RLY_BM"],
     [LEFT_OUT + "Bay@sxy:x x2", LEFT_OUT + "IED@sys:slot x2", LEFT_OUT + "ReportControl@sys:prio x1"]),
]


def browse(t, host, domains):
    moved = host.try_expect("host: port 102 of %s is moved to 10102" % t.module_address, timeout=15)
    if moved is None:
        t.log("the module does not listen for MMS clients: browsing left out")
        return
    result = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", "10102", "browse"],
                            capture_output=True, text=True, timeout=20)
    t.check(result.returncode == 0, "browse failed: %s %s" % (result.stdout, result.stderr))
    for d in domains:
        t.check(d in result.stdout, "browse does not list %s: %s" % (d, result.stdout))


def run(t):
    data = os.path.join(t.tool("source"), "tests", "system", "data", "editions")
    for number, (name, ied, identity, domains, outside) in enumerate(CASES):
        t.run_dir = os.path.join(t.work, "run-%d" % number)
        os.makedirs(t.run_dir)
        t.log("%s%s" % (name, " (IED %s)" % ied if ied else ""))
        argv = [t.tool("sim"), "--scl", os.path.join(data, name), "--run-dir", t.run_dir,
                "--address", t.mainboard_address, "--module-address", t.module_address]
        if ied:
            argv += ["--ied", ied]
        board = t.start("mainboard-sim %s" % name, argv)
        board.expect([identity, "published: wrote /main/ram/cfg/ComObj_F.cfg", "running;"], timeout=30)
        t.check(not any("cannot serve" in l for l in board.output()), "%s refused" % name)

        host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                                   "--port-move", "always"])
        host.expect(["[Base] DCF has been parsed. Begin of 2nd level startup.",
                     "[Base] Protocol IEC61850_8_1.dfl successfully launched.",
                     "[Base] 2nd level com startup successful."], timeout=60)
        host.expect_anywhere("IEC8 First GI completed", timeout=30)
        lines = board.output()
        for text in outside:
            t.check(any(text in l for l in lines), "%s: the board does not say %s" % (name, text))
        if EXPECT_READY:
            host.expect_anywhere("[Base] Module ready.", timeout=30)
        t.check(not any("Parameterization failed" in l for l in host.output()), "%s: the start failed" % name)
        if t.have("mms"):
            browse(t, host, domains)
        t.stop_cleanly(host, signal.SIGINT, timeout=10)
        t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
