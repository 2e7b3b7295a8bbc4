# The simulated main board with the sample device: it reads examples/relay.scd,
# publishes every configuration file the module reads under the run
# directory's /main before the module starts, and walks its start-up states
# RUNUP, NFSREADY, DCFPARSED and RUNNING as the module asks. Its commands
# answer readably, a file it cannot serve is refused with the reason, and
# both processes end cleanly.
import os
import signal

FILES = ["/main/ram/cfg/DttDB.bin", "/main/hd/cfg/ETDB.bin", "/main/ram/cfg/ComObj_F.cfg",
         "/main/ram/cfg/CCF_ParDB_F.bin", "/main/hd/cfg/IEC8ParDB_F.bin", "/main/hd2/trace/trace.tcf"]
REPORTS = ["Rp_Measurement", "Rp_Status", "Rp_Config", "Rp_Setting", "Rp_Service", "Rp_Desc"]


def comobj_objects(path):
    """The ComObj file read from its line format: [(type, key, channel, [entry dicts])]."""
    objects, obj, entry = [], None, None
    with open(path) as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line == "<ComObj>":
                obj = {"entries": []}
            elif line == "</ComObj>":
                objects.append(obj)
                obj = None
            elif line == "  <Entry>":
                entry = {}
            elif line == "  </Entry>":
                obj["entries"].append(entry)
                entry = None
            elif entry is not None and line.startswith("    "):
                k, v = line.strip().split("=", 1)
                entry[k] = v
            elif obj is not None and line.startswith("  "):
                k, v = line.strip().split("=", 1)
                obj[k] = v
            else:
                raise AssertionError("unexpected ComObj line %r" % line)
    return objects


def check_comobj(t, path, compkey):
    objects = comobj_objects(path)
    by_key = {(o["Key"], o["Channel"]): o for o in objects}
    base = by_key.get(("Base", "0"))
    t.check(base is not None, "no Base,0 object in %s" % path)
    names = {e["Key"]: e for e in base["entries"]}
    t.check(names.get("ModuleType", {}).get("Value") == "SIM-PCB", "ModuleType is not the host's board type")
    for key in ("RDY", "Health"):
        t.check("NumIdPath" in names.get(key, {}), "Base,0 has no %s entry with a path" % key)
    mms = by_key.get(("IEC61850_8_1", "1"))
    t.check(mms is not None and mms["Type"] == "DynProt", "no IEC61850_8_1 protocol object")
    entries = {e["Key"]: e for e in mms["entries"]}
    t.check(entries.get("accessPointName", {}).get("Value") == "F", "accessPointName is not F")
    t.check(entries.get("CompKey", {}).get("Value") == str(compkey),
            "CompKey %s differs from the IEC8ParDB file's %d" % (entries.get("CompKey"), compkey))
    rcbs = [e["Key"] for e in mms["entries"] if e["Type"] == "RCB"]
    t.check(rcbs == REPORTS, "report entries %s" % rcbs)


def run(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    records = os.path.join(t.tool("source"), "examples", "records")

    # A file it cannot serve: refused with the reason, status 1.
    bad = os.path.join(t.work, "no-ied.scd")
    with open(bad, "w") as f:
        f.write('<?xml version="1.0"?>\n<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007">'
                '<Header id="x"/><DataTypeTemplates/></SCL>\n')
    refused = t.start("refused", [t.tool("sim"), "--scl", bad, "--run-dir", t.work + "/bad-run",
                                  "--address", t.mainboard_address, "--module-address", t.module_address])
    refused.expect("mainboard-sim: cannot serve %s: it describes no IED" % bad, timeout=20)
    t.check(refused.wait(10) == 1, "a file it cannot serve does not end with status 1")

    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address,
                                      "--records", records])
    board.expect(["IED PR1, edition 2, port F, 2 logical devices",
                  "published: wrote /main/ram/cfg/ComObj_F.cfg",
                  "published: wrote /main/hd2/trace/trace.tcf",
                  "start-up server on %s:5656" % t.mainboard_address,
                  "running;"], timeout=30)
    for f in FILES:
        t.check(os.path.isfile(t.path(f)) and os.path.getsize(t.path(f)) > 0, "not published: " + f)
    line = [l for l in board.output() if "IEC8ParDB_F.bin: edition" in l][0]
    compkey = int(line.rsplit("CompKey ", 1)[1])
    with open(t.path("/main/hd/cfg/IEC8ParDB_F.bin"), "rb") as f:
        # The magic is the word "IEC8" in the reader's (little-endian) byte order.
        t.check(f.read(4)[::-1] == b"IEC8", "IEC8ParDB file without its magic")
    with open(t.path("/main/ram/cfg/CCF_ParDB_F.bin"), "rb") as f:
        t.check(f.read(4) == b"FCC!", "ParDB file without its magic")
    with open(t.path("/main/hd2/trace/trace.tcf"), "rb") as f:
        t.check(f.read(4) == b"Dcl\0", "trace.tcf is not a Dcl file")
    check_comobj(t, t.path("/main/ram/cfg/ComObj_F.cfg"), compkey)

    # Driving: values by reference, checked against the attribute's type.
    board.send("set PR1MEAS/MMXU1.TotW 1250.5")
    board.expect("value PR1MEAS/MMXU1.TotW.mag.f [MX] = 1250.5 (set, change 1)", timeout=5)
    board.send("set PR1PROT/XCBR1.Pos.stVal maybe")
    board.expect('value "maybe" does not fit PR1PROT/XCBR1.Pos.stVal (Dbpos)', timeout=5)
    board.send("trip")
    board.expect(["trip: opening PR1PROT/XCBR1.Pos", "value PR1PROT/XCBR1.Pos.stVal [ST] = off (trip"], timeout=5)
    board.send("ramp PR1MEAS/MMXU1.TotW 100 10 50")
    board.expect(["ramp on PR1MEAS/MMXU1.TotW.mag.f", "= 110.000 (driven", "= 120.000 (driven"], timeout=5)
    board.send("stop all")
    board.send("refuse-next 9")
    board.expect("the next control is refused with AddCause 9", timeout=5)
    board.send("delay 200 1")
    board.expect("answers delayed by 200 ms: ", timeout=5)
    board.send("bogus")
    board.expect('unknown command "bogus"', timeout=5)

    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect(t.expected(), timeout=30)
    if t.have("modbase"):
        # The module registers and asks its way through every state.
        host.expect(t.expected("expected-startup.txt"), timeout=30)
        board.expect(["module registered (PCB type SIM-PCB",
                      "start-up server states now: RUNUP NFSREADY DCFPARSED RUNNING"], timeout=30)
        board.send("states")
        board.expect("server states: RUNUP NFSREADY DCFPARSED RUNNING", timeout=5)
    if t.have("modbase"):
        # The internal reports of the main board reach the mapping: each GI
        # ends and enables the next report in slot order.
        host.expect_anywhere(["Enable and GI successfull for report Rp_Measurement",
                              "End of GI received for Rp_Measurement",
                              "Enable and GI successfull for report Rp_Status",
                              "End of GI received for Rp_Status",
                              "End of GI received for Rp_Config",
                              "End of GI received for Rp_Setting",
                              "End of GI received for Rp_Service",
                              "End of GI received for Rp_Desc",
                              "IEC8 First GI completed"], timeout=30)
    if t.have("modbase") and t.have("mms"):
        # With the IEC 61850-8-1 application launched, its health set after
        # the first GI completes the health objects: the module is ready and
        # the main board sees MODULERDY in the module's states.
        host.expect_anywhere(["[Base] Protocol IEC61850_8_1.dfl successfully launched.",
                              "[Base] 2nd level com startup successful."], timeout=30)
        host.expect_anywhere(["IEC8 Signalize Health state to ComBase", "[Base] setHealth called by IEC61850_8_1",
                              "[Base] Module ready."], timeout=30)
        board.expect("MODULERDY", timeout=30)
        t.check(sum("[Base] Module ready." in l for l in host.output()) == 1, "the module declared ready twice")
    if not t.have("modbase"):
        board.send("states")
        board.expect("module states: ", timeout=5)
    board.send("restart")
    board.expect("restart: ComLink and ComMessages dropped, start-up states cleared", timeout=5)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
