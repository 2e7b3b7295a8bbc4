# SCL files as different engineering tools write them (data/tools/), each
# served by the simulated main board to the module through daru-host: the
# board serves the access point with a Server whatever its name, for the
# module port the host gives, leaves out and names what the module cannot
# hold (a data object of a CDC without MMS types, not its node), and the
# module becomes ready. The MMS client then lists every
# logical device and node of the file (read here with Python's own XML
# reader) that the board did not name as left out, a large domain through
# GetNameList continuation.
import os
import re
import signal
import subprocess
import xml.etree.ElementTree as ET

NS = "{http://www.iec.ch/61850/2003/SCL}"

# file, board arguments, the port (daru-host's MODULE_LOCATION), lines the
# board must say, and the domain whose names must pass one GetNameList page
CASES = [
    ("toola-p1.icd", [], "F",
     ["IED PROT1, edition 2, port F, 1 logical devices",
      "access point P1",
      "2 buffered report control block(s) without cif:maxMemPct get 50.00 %",
      "58 data in 2 segment(s), 1 without a value container left out"],
     None),
    ("toolb-two-aps.scd", ["--ied", "BAY1"], "F",
     ["IED BAY1 has 2 access points with a Server (AP1, AP2): serving AP1 (--ap chooses another)",
      "access point AP1",
      "1 buffered report control block(s) without cif:maxMemPct get 100.00 %"],
     "BAY1MEAS"),
    ("toolb-two-aps.scd", ["--ied", "BAY1", "--ap", "AP2"], "F", ["access point AP2"], None),
    ("toolc-s1.cid", ["--port", "E"], "E",
     ["IED REL7, edition 2, port E, 1 logical devices",
      "access point S1",
      "left out: data object REL7_PROT/LPHD1.PhyNam: DOType REL7.DPL.Long takes 1188 bytes, more than 1027",
      "left out: data object REL7_PROT/EVTGGIO1.Hist: DOType REL7.SPS.History its array evtTm takes 2044 bytes",
      "left out: data object REL7_PROT/GAPC1.Txt: DOType REL7.VSD: it is of CDC VSD, which has no MMS types here",
      "left out: data set member REL7_PROT/LLN0$Trips REL7_PROT/EVTGGIO1.Hist [ST]: its data object is left out",
      "left out: data set member REL7_PROT/LLN0$Trips REL7_PROT/GAPC1.Txt [DC]: its data object is left out",
      "object(s) of the file left out (named above): ",
      " 2 data set members; the rest is served",
      "published: wrote /main/ram/cfg/ComObj_E.cfg"],
     None),
]


def attr(e, name, default=""):
    return e.get(name, default)


def served_model(path, args):
    """Domains and logical nodes of the access point the board serves."""
    root = ET.parse(path).getroot()
    ied_name = args[args.index("--ied") + 1] if "--ied" in args else None
    ied = next(i for i in root.iter(NS + "IED") if ied_name is None or attr(i, "name") == ied_name)
    aps = [a for a in ied.findall(NS + "AccessPoint") if a.find(NS + "Server") is not None]
    ap = next(a for a in aps if attr(a, "name") == args[args.index("--ap") + 1]) if "--ap" in args else aps[0]
    model = {}
    for ld in ap.find(NS + "Server").findall(NS + "LDevice"):
        domain = attr(ld, "ldName") or attr(ied, "name") + attr(ld, "inst")
        nodes = ["LLN0"] if ld.find(NS + "LN0") is not None else []
        nodes += [attr(ln, "prefix") + attr(ln, "lnClass") + attr(ln, "inst") for ln in ld.findall(NS + "LN")]
        model[domain] = nodes
    return model


def mmsclient(t, *args):
    result = subprocess.run([t.tool("mmsclient"), "-a", t.module_address, "-p", "10102"] + list(args),
                            capture_output=True, text=True, timeout=30)
    t.check(result.returncode == 0, "mmsclient %s failed: %s %s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout.splitlines()


def run(t):
    data = os.path.join(t.tool("source"), "tests", "system", "data", "tools")
    for number, (name, args, port, said, large) in enumerate(CASES):
        t.run_dir = os.path.join(t.work, "run-%d" % number)
        os.makedirs(t.run_dir)
        t.log("%s %s" % (name, " ".join(args)))
        path = os.path.join(data, name)
        board = t.start("mainboard-sim %s" % name,
                        [t.tool("sim"), "--scl", path, "--run-dir", t.run_dir, "--address", t.mainboard_address,
                         "--module-address", t.module_address] + args)
        board.expect(["published: wrote /main/ram/cfg/ComObj_%s.cfg" % port, "running;"], timeout=30)
        host = t.start_host(options=["MODULE_LOCATION=%s" % port],
                            extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg"),
                                   "--port-move", "always"])
        host.expect_anywhere("[Base] Module ready.", timeout=60)
        t.check(not any("Parameterization failed" in l or "not parameterized" in l for l in host.output()),
                "%s: the start failed" % name)
        t.check(not any("out of order" in l for l in host.output()), "%s: a report sequence gap" % name)
        # Every data set and report control block of the directory loads.
        t.check(not any("creation failed" in l for l in host.output()), "%s: a data set or RCB refused" % name)
        lines = board.output()
        for text in said:
            t.check(any(text in l for l in lines), "%s: the board does not say %s" % (name, text))
        t.check(not any("ErrID[4579]" in l for l in lines), "%s: a BRCB without memory share" % name)
        left_out = set()
        for l in lines:
            m = re.search(r"left out: logical node (\S+): ", l)
            if m:
                left_out.add(m.group(1))

        listed = mmsclient(t, "browse")
        domains = {l.split(" ", 1)[1] for l in listed if l.startswith("domain ")}
        model = served_model(path, args)
        t.check(domains == set(model), "%s: domains %s, the file has %s" % (name, sorted(domains), sorted(model)))
        for domain, nodes in model.items():
            names = [l.split(" ", 1)[1] for l in mmsclient(t, "browse", domain) if l.startswith("variable ")]
            variables = {n.split("/", 1)[1] for n in names}
            for node in nodes:
                reference = "%s/%s" % (domain, node)
                if reference in left_out:
                    t.check(node not in variables, "%s: %s is named as left out but served" % (name, reference))
                else:
                    t.check(node in variables, "%s: browse does not list %s" % (name, reference))
            if domain == large:
                # More names than one page of the server: they come through
                # continuation, each once and in order.
                t.check(len(names) > 1024, "%s: %s has only %d names" % (name, domain, len(names)))
                t.check(len(set(names)) == len(names) and names == sorted(names),
                        "%s: the names of %s repeat or are out of order" % (name, domain))
        t.check(len(left_out) == sum(1 for text in said if "left out: logical node" in text),
                "%s: the board left out %s" % (name, sorted(left_out)))
        t.stop_cleanly(host, signal.SIGINT, timeout=10)
        t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
