#!/usr/bin/env python3
"""Independent decoder of ACSI telegram bodies.

Decodes the bodies written by comlink_bodydump from the layouts of the body
format (little-endian integers, fields back to back) and checks every field
against the manifest the dump program writes beside them, and that each
body is consumed to its last byte.

    acsi_bodies.py <dump program>      runs the dump into a temporary folder
    acsi_bodies.py --dir <folder>      checks an existing dump
"""
import json
import os
import struct
import subprocess
import sys
import tempfile


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("body ends at %d, %d more bytes wanted at %d" % (len(self.data), n, self.pos))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def time(self):
        low, high = struct.unpack("<II", self.take(8))
        return {"low": low, "high": high}

    def done(self):
        return self.pos == len(self.data)


def objref(r):
    """32-byte reference field: u32 L (at most 28), L bytes, the rest filler."""
    field = r.take(32)
    length = struct.unpack("<I", field[:4])[0]
    if length > 28:
        raise ValueError("reference length %d" % length)
    return field[4:4 + length].hex()


def path(r):
    """u32 L, then L bytes of compressed path."""
    length = r.u32()
    return r.take(length).hex()


def container(r):
    """Value container: u32 path block size P, P bytes (u32 L, L bytes path,
    fill), u32 key, type, enum type id, fc, value size V, u16 two aux words,
    u8 reason, aux byte, element count N, aux byte, aux flags, u32 aux long,
    u16 aux short, V value bytes, N x 4 bytes of element words."""
    p = r.u32()
    block = r.take(p)
    plen = struct.unpack("<I", block[:4])[0]
    if plen > p - 4:
        raise ValueError("path %d in block %d" % (plen, p))
    v = {"path": block[4:4 + plen].hex()}
    r.u32()
    v["type"] = r.u32()
    r.u32()
    v["fc"] = r.u32()
    vsize = r.u32()
    r.u16(); r.u16(); r.u8(); r.u8()
    count = r.u8()
    r.u8(); r.u8(); r.u32(); r.u16()
    v["value"] = r.take(vsize).hex()
    r.take(4 * count)
    return v


def base_req(r, out):
    out["pair1"] = r.i32()
    out["pair2"] = r.i32()
    out["ref"] = objref(r)


def base_resp(r, out):
    out["pair1"] = r.i32()
    out["pair2"] = r.i32()
    out["error"] = r.i32()
    out["negative"] = r.i32()


def total_length(r, out):
    out["length"] = r.u32()
    if out["length"] != len(r.data):
        raise ValueError("length field %d, body %d" % (out["length"], len(r.data)))


def value_list(r):
    return [container(r) for _ in range(r.u32())]


def rcb_values(r, o):
    """127 bytes: u32 reserved, u32 report client id, u16 ResvTms, u32 EntryID,
    u32 IntgPd, u8 TrgOps, 32-byte DatSet, u8 flags, u32 BufTm, u16 OptFlds,
    65-byte RptID, u32 presence mask."""
    r.u32()
    o["client"] = r.u32(); o["resvtms"] = r.u16(); o["entryid"] = r.u32(); o["intgpd"] = r.u32()
    o["trgops"] = r.u8(); o["datset"] = objref(r); o["flags"] = r.u8(); o["buftm"] = r.u32()
    o["optflds"] = r.u16(); o["rptid"] = r.take(65).split(b"\0")[0].decode(); o["presence"] = r.u32()


def entry_data(r, w):
    d = {}
    start = r.pos
    length = r.u32()
    if w & 0x10:
        d["ref"] = path(r)
        d["companion"] = r.u32()
    if w & 0x04:
        d["reason"] = r.u8()
    d["value"] = container(r)
    if length != r.pos - start:
        raise ValueError("entry data length %d, read %d" % (length, r.pos - start))
    return d


def entry(r, w):
    e = {}
    count = r.u32()
    if w & 0x02:
        e["time_high"] = r.time()["high"]
    if w & 0x40:
        e["id"] = r.u32()
    e["data"] = [entry_data(r, w) for _ in range(count)]
    return e


def decode(kind, data, fields):
    r = Reader(data)
    o = {}
    if kind == "RwObjRef_FC":
        base_req(r, o); o["fc"] = r.i32()
    elif kind == "GetViewDataValues":
        base_req(r, o); o["fc"] = r.i32(); o["view"] = r.u8()
    elif kind == "SetSGOrDataValues":
        total_length(r, o); base_req(r, o); o["fc"] = r.i32(); o["flag"] = r.u8(); o["values"] = value_list(r)
    elif kind == "SetViewDataValues":
        total_length(r, o); base_req(r, o); o["fc"] = r.i32(); o["view"] = r.u8(); o["flag"] = r.u8()
        o["values"] = value_list(r)
    elif kind == "SelectSG":
        base_req(r, o); o["sg"] = r.u8()
    elif kind == "CreateDataSet":
        total_length(r, o); base_req(r, o)
        members = []
        for _ in range(r.u32()):
            m = {}
            base_req(r, m)
            members.append(m["ref"])
        o["members"] = members
    elif kind == "SetRCBValues":
        base_req(r, o); rcb_values(r, o)
    elif kind == "SetLCBValues":
        base_req(r, o)
        o["lead"] = r.u32(); o["presence"] = r.u32(); o["value"] = r.u32(); o["optword"] = r.u16()
        o["trgops"] = r.u8(); o["first"] = objref(r); o["second"] = objref(r); o["period"] = r.u32()
        o["enable"] = r.u8()
    elif kind == "SetGoCBValues":
        base_req(r, o)
        o["lead"] = r.u32(); o["presence"] = r.u32(); o["goena"] = r.u8(); o["value"] = r.u32()
        o["datset"] = objref(r)
    elif kind == "CtlModelReq":
        base_req(r, o)
        control_fields(r, o)
        o["spare"] = r.u8()
    elif kind == "QueryLogByTime":
        base_req(r, o); o["start_high"] = r.time()["high"]; o["stop_high"] = r.time()["high"]
    elif kind == "FaultLogQueryLogAfter":
        base_req(r, o); o["fault"] = r.u32(); o["entryid"] = r.u32(); o["time_high"] = r.time()["high"]
        o["option"] = r.u32()
    elif kind == "QueryLogAfter":
        base_req(r, o); o["entryid"] = r.u32(); o["time_high"] = r.time()["high"]; o["option"] = r.u32()
    elif kind == "FaultLogNumber":
        base_req(r, o); o["fault"] = r.u32()
    elif kind == "GetAllDataValuesResp":
        total_length(r, o); base_resp(r, o); o["ref"] = objref(r); o["values"] = value_list(r)
    elif kind == "GetRCBValuesResp":
        base_resp(r, o); rcb_values(r, o)
        o["confrev"] = r.u32(); o["sqnum"] = r.u16(); o["toe_high"] = r.time()["high"]
    elif kind == "GetLCBValuesResp":
        base_resp(r, o)
        o["flagword"] = r.u32(); o["value"] = r.u32(); o["optword"] = r.u16(); o["trgops"] = r.u8()
        o["second"] = objref(r); o["first"] = objref(r); o["period"] = r.u32(); o["enable"] = r.u8()
    elif kind == "RespBase":
        base_resp(r, o)
    elif kind == "GetDataValResp":
        total_length(r, o); base_resp(r, o); o["values"] = value_list(r)
    elif kind == "GetDataDefinitionResp":
        total_length(r, o); base_resp(r, o); o["v0"] = r.u32(); o["v1"] = r.u32()
        o["defs"] = [[r.u32(), r.u32(), r.u32()] for _ in range(r.u32())]
    elif kind == "GetSGCBValuesResp":
        base_resp(r, o); o["num"] = r.u8(); o["act"] = r.u8(); o["edit"] = r.u8()
        o["lacttm_high"] = r.time()["high"]
    elif kind == "GetGoCBValuesResp":
        base_resp(r, o); o["goena"] = r.u8(); o["v1"] = r.u32(); o["v2"] = r.u8(); o["v3"] = r.u32()
        o["datset"] = objref(r)
    elif kind == "CtlModelResp":
        base_resp(r, o); o["ref"] = objref(r); control_fields(r, o)
        o["addcause"] = r.i32(); o["follows"] = r.u8(); o["connection"] = r.u32()
    elif kind == "SelectResp":
        base_resp(r, o); o["addcause"] = r.i32(); o["ref"] = objref(r)
    elif kind == "GetLogStatusValuesResp":
        base_resp(r, o); o["count"] = r.u32(); o["old"] = r.u32(); o["new"] = r.u32()
        o["oldtm_high"] = r.time()["high"]; o["newtm_high"] = r.time()["high"]
    elif kind == "QueryLogResp":
        total_length(r, o); base_resp(r, o)
        o["entries"] = [entry(r, 0xFFFF) for _ in range(r.u32())]
    elif kind == "GetRcdServerDirectoryResp":
        base_resp(r, o)
        records = []
        for _ in range(r.u32()):
            rec = {"kind": r.u32(), "value": r.u32(), "time_high": r.time()["high"], "fault": r.u16(),
                   "byte": r.u8(), "path": r.take(256).split(b"\0")[0].decode()}
            r.take(11)
            f14 = r.take(14)
            rec["f14_0"] = f14[0]
            r.take(32)
            records.append(rec)
        o["records"] = records
    elif kind == "Report":
        w = fields["w"]
        o["w"] = w
        o["rptid"] = r.take(65).split(b"\0")[0].decode()
        if r.u16() != w:
            raise ValueError("option fields differ from the word")
        if w & 0x80:
            o["confrev"] = r.u32()
        if w & 0x01:
            o["sqnum"] = r.u16(); o["subsqnum"] = r.u16(); o["more"] = r.u8()
        if w & 0x20:
            o["bufovfl"] = r.u8()
        if w & 0x08:
            o["datset"] = path(r)
        o["client"] = r.u32(); o["companion"] = r.u32()
        e = entry(r, w)
        if "id" in e:
            o["entryid"] = e["id"]
        if "time_high" in e:
            o["time_high"] = e["time_high"]
        o["data"] = e["data"]
    else:
        raise ValueError("unknown kind " + kind)
    if not r.done():
        raise ValueError("%d bytes left over" % (len(data) - r.pos))
    return o


def control_fields(r, o):
    o["ctltype"] = r.u8()
    o["ctlval"] = r.take(8).hex()
    o["orident"] = r.take(65).split(b"\0")[0].decode()
    o["orcat"] = r.u8()
    o["userinfo"] = r.u32()
    o["cmdterm"] = r.u32()
    o["ctlnum"] = r.u8()
    o["opertm_high"] = r.time()["high"]
    o["opertm_present"] = r.u8()
    o["t_high"] = r.time()["high"]
    o["check"] = r.u8()


def matches(expected, decoded, where, problems):
    """Every expected field must be decoded with the same value; fields the
    manifest leaves out are free, except in the report where the option-field
    word decides which parts exist."""
    if isinstance(expected, dict):
        if not isinstance(decoded, dict):
            problems.append("%s: not a record" % where)
            return
        for k, v in expected.items():
            if k not in decoded:
                if where.startswith("report") and k in ("confrev", "sqnum", "subsqnum", "more", "bufovfl",
                                                          "datset", "entryid", "time_high", "ref", "reason"):
                    continue
                problems.append("%s.%s missing" % (where, k))
                continue
            matches(v, decoded[k], where + "." + k, problems)
    elif isinstance(expected, list):
        if not isinstance(decoded, list) or len(decoded) != len(expected):
            problems.append("%s: %r != %r" % (where, decoded, expected))
            return
        for i, (e, d) in enumerate(zip(expected, decoded)):
            matches(e, d, "%s[%d]" % (where, i), problems)
    elif expected != decoded:
        problems.append("%s: %r != %r" % (where, decoded, expected))


def report_parts(w, decoded, problems, name):
    """Which optional parts a report carries follows its word exactly."""
    for bit, key in ((0x80, "confrev"), (0x01, "sqnum"), (0x20, "bufovfl"), (0x08, "datset"),
                     (0x40, "entryid"), (0x02, "time_high")):
        if bool(w & bit) != (key in decoded):
            problems.append("%s: part %s against bit 0x%02x" % (name, key, bit))
    for d in decoded["data"]:
        if bool(w & 0x10) != ("ref" in d) or bool(w & 0x04) != ("reason" in d):
            problems.append("%s: entry data parts against the word" % name)


def check(folder):
    with open(os.path.join(folder, "manifest.json")) as f:
        manifest = json.load(f)
    problems = []
    for item in manifest:
        with open(os.path.join(folder, item["name"] + ".bin"), "rb") as f:
            data = f.read()
        try:
            decoded = decode(item["kind"], data, item["fields"])
        except ValueError as e:
            problems.append("%s: %s" % (item["name"], e))
            continue
        if item["kind"] == "Report":
            report_parts(item["fields"]["w"], decoded, problems, item["name"])
        if "pair1" in decoded and (decoded["pair1"], decoded["pair2"]) != (item["fields"].get("pair1", -1),
                                                                            item["fields"].get("pair2", 0)):
            problems.append("%s: body pair %r" % (item["name"], (decoded["pair1"], decoded["pair2"])))
        matches(item["fields"], decoded, item["name"], problems)
    for p in problems:
        print("FAIL", p)
    print("%d bodies checked, %d problems" % (len(manifest), len(problems)))
    return 1 if problems else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--dir":
        return check(sys.argv[2])
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        return check(folder)


if __name__ == "__main__":
    sys.exit(main())
