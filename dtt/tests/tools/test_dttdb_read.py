#!/usr/bin/env python3
"""Builds the databases of an SCL file with dttbuild and checks, with the
independent reader, that they hold the SCL's DOTypes, DATypes and EnumTypes."""
import argparse
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dttdb_read  # noqa: E402

NS = "{http://www.iec.ch/61850/2003/SCL}"

BTYPES = {"BOOLEAN": 4, "INT8": 5, "INT8U": 6, "INT16": 7, "INT16U": 8, "INT24": 9, "INT24U": 10, "INT32": 11,
          "INT32U": 12, "INT64": 13, "FLOAT32": 14, "Enum": 15, "Dbpos": 16, "Tcmd": 16, "Check": 19,
          "Octet64": 20, "VisString64": 21, "VisString129": 22, "VisString255": 23, "Unicode255": 24,
          "Timestamp": 25, "Quality": 26, "EntryTime": 29, "ObjRef": 33, "Struct": 3}


def expected_children(element, child_tags):
    out = []
    for c in element:
        tag = c.tag.replace(NS, "")
        if tag not in child_tags or c.get("fc") == "CO":
            continue
        if tag == "SDO":
            code = 2
        else:
            code = BTYPES[c.get("bType")]
        if c.get("count"):
            code = 31
        out.append((c.get("name"), code))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dttbuild", required=True)
    parser.add_argument("--strings", required=True)
    parser.add_argument("--scl", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.dttbuild, "--run", args.work, args.scl], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    cfg = os.path.join(args.work, "main")
    texts = dttdb_read.load_strings([args.strings, os.path.join(cfg, "ram/cfg/DttDB.ids")])
    ids = {t: i for i, t in texts.items() if i not in (0, 1)}
    with open(os.path.join(cfg, "ram/cfg/DttDB.bin"), "rb") as f:
        db = dttdb_read.read_dtt(f.read())
    with open(os.path.join(cfg, "hd/cfg/ETDB.bin"), "rb") as f:
        enums = dttdb_read.read_etdb(f.read())

    failures = []
    templates = ET.parse(args.scl).getroot().find(NS + "DataTypeTemplates")
    for kind, tag, child_tags in (("do", "DOType", ("DA", "SDO")), ("da", "DAType", ("BDA",))):
        by_key = {t["key"]: t for t in db[kind]}
        for element in templates.findall(NS + tag):
            type_id = element.get("id")
            t = by_key.get(ids.get(type_id, -1) & 0xFFFFFFFF)
            if t is None:
                failures.append("%s %s missing" % (tag, type_id))
                continue
            want = expected_children(element, child_tags)
            got = [(texts.get(dttdb_read.s32(r["path"][0]), "?"), r["type"]) for r in dttdb_read.children(db, t)]
            if got != want:
                failures.append("%s %s: children %s, expected %s" % (tag, type_id, got, want))
            if t["children"] != len(want):
                failures.append("%s %s: child count %d, expected %d" % (tag, type_id, t["children"], len(want)))
            for r in dttdb_read.type_rows(db, t):
                if r["offset"] + r["size"] > t["size"] or r["owner"] != t["key"]:
                    failures.append("%s %s: row %s outside its type" % (tag, type_id, r["path"]))
    special = [texts.get(dttdb_read.s32(t["key"]), "") for t in db["da"]]
    for name in ("DTT_cdc_kor5_textRef", "DTT_Array_Count"):
        if name not in special:
            failures.append("special DAType %s missing" % name)
    by_id = {e["id"]: e for e in enums}
    for element in templates.findall(NS + "EnumType"):
        e = by_id.get(ids.get(element.get("id"), 0))
        want = [(int(v.get("ord")), v.text) for v in element.findall(NS + "EnumVal")]
        got = [(v["ord"], texts.get(v["literal"], "?")) for v in e["values"]] if e else None
        if got != want:
            failures.append("EnumType %s: %s, expected %s" % (element.get("id"), got, want))

    # The reader refuses a cut file and lists a sound one.
    listing = subprocess.run([sys.executable, dttdb_read.__file__, os.path.join(cfg, "ram/cfg/DttDB.bin"),
                              "--etdb", os.path.join(cfg, "hd/cfg/ETDB.bin"), "--strings", args.strings,
                              "--ids", os.path.join(cfg, "ram/cfg/DttDB.ids")], capture_output=True, text=True)
    if listing.returncode != 0 or "DOType T_SPS" not in listing.stdout:
        failures.append("listing failed: %s" % listing.stderr)
    cut = os.path.join(args.work, "cut.bin")
    with open(os.path.join(cfg, "ram/cfg/DttDB.bin"), "rb") as f, open(cut, "wb") as g:
        g.write(f.read()[:-10])
    if subprocess.run([sys.executable, dttdb_read.__file__, cut], capture_output=True).returncode != 2:
        failures.append("a cut file was not refused")

    for f in failures:
        print("FAIL:", f)
    print("checked %d DOTypes, %d DATypes, %d EnumTypes" % (len(db["do"]), len(db["da"]), len(enums)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
