#!/usr/bin/env python3
"""Independent reader of the data type tree database files.

Written from the format description of DttDB.bin and ETDB.bin:

DttDB.bin: a 24-byte header (u32 version <= 1, then the byte sizes of five
arrays, each non-zero), then the arrays back to back: DAI rows (18 bytes),
DAI data, DOType rows (20 bytes), DAType rows (18 bytes), flat rows (68 bytes).
All integers little-endian.

ETDB.bin: u32 marker 0xA5A5A5A5, a 21-byte control block (u8 state, u32 type
count, u32 value count, three u32 addresses), u32 N, N bytes (u32 per type,
17-byte type records, 28-byte value records), u32 marker.

Usage: dttdb_read.py <DttDB.bin> [--etdb ETDB.bin] [--strings builtin.tsv]
[--ids DttDB.ids]. Prints the types; exit 2 for a damaged file.
"""
import argparse
import struct
import sys

ARRAY_INDEX = 0x40000000


class Damaged(Exception):
    pass


def load_strings(paths):
    texts = {0: "", 1: ""}
    for path in paths:
        if not path:
            continue
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    continue
                line = line.rstrip("\n")
                if "\t" not in line:
                    continue
                ident, text = line.split("\t", 1)
                texts[int(ident)] = text
    return texts


def s32(v):
    return v - (1 << 32) if v >= 0x80000000 else v


def read_dtt(data):
    if len(data) < 24:
        raise Damaged("shorter than the header")
    version, *sizes = struct.unpack_from("<6I", data, 0)
    if version > 1:
        raise Damaged("version %d" % version)
    if 0 in sizes:
        raise Damaged("an array size is 0")
    at = 24
    arrays = []
    for size in sizes:
        if at + size > len(data):
            raise Damaged("shorter than its header announces")
        arrays.append(data[at:at + size])
        at += size
    dai_rows, dai_data, do_rows, da_rows, flat_rows = arrays
    db = {"dai": [], "dai_data": dai_data, "do": [], "da": [], "flat": []}
    for i in range(len(dai_rows) // 18):
        off, key, da_key, size, _ = struct.unpack_from("<IHIII", dai_rows, i * 18)
        if off + size > len(dai_data):
            raise Damaged("DAI %d outside the DAI data" % i)
        db["dai"].append({"offset": off, "key": key, "type": da_key, "size": size})
    for i in range(len(do_rows) // 20):
        key, first_child, children, dai, size, first_row, rows = struct.unpack_from("<IIHHHHI", do_rows, i * 20)
        db["do"].append({"key": key, "children": children, "dai": dai, "size": size,
                         "first": first_row, "rows": rows - 1 if rows else 0})
    for i in range(len(da_rows) // 18):
        key, first_child, children, size, first_row, rows = struct.unpack_from("<IIHHHI", da_rows, i * 18)
        db["da"].append({"key": key, "children": children, "size": size,
                         "first": first_row, "rows": rows - 1 if rows else 0})
    for i in range(len(flat_rows) // 68):
        f = struct.unpack_from("<IIIHHIIIII8I", flat_rows, i * 68)
        path = [p for p in f[10:18]]
        depth = 0
        while depth < 8 and path[depth] != 0:
            depth += 1
        db["flat"].append({"type": f[0], "ref": f[1], "unfolded": f[2], "size": f[3], "dai": f[4],
                           "offset": f[5], "fc": f[6], "fcd": f[7], "valkind": f[8], "owner": f[9],
                           "path": path[:depth]})
    for kind in ("do", "da"):
        for t in db[kind]:
            if t["rows"] and t["first"] + t["rows"] > len(db["flat"]):
                raise Damaged("rows of type %d outside the flat rows" % t["key"])
    return db


def type_rows(db, t):
    return db["flat"][t["first"]:t["first"] + t["rows"]] if t["rows"] else []


def children(db, t):
    """Direct children of a type: its rows one level below it."""
    return [r for r in type_rows(db, t) if len(r["path"]) == 1]


def read_etdb(data):
    if len(data) < 33:
        raise Damaged("shorter than marker, control block and size")
    marker, = struct.unpack_from("<I", data, 0)
    state = data[4]
    types, values = struct.unpack_from("<II", data, 5)
    n, = struct.unpack_from("<I", data, 25)
    if marker != 0xA5A5A5A5 or state == 0:
        raise Damaged("marker or state")
    if n != 4 * types + 17 * types + 28 * values or 29 + n + 4 > len(data):
        raise Damaged("data block size")
    end, = struct.unpack_from("<I", data, 29 + n)
    if end != 0xA5A5A5A5:
        raise Damaged("end marker")
    block = data[29:29 + n]
    result = []
    value = 0
    for i in range(types):
        rec = 4 * types + 17 * i
        complete = block[rec]
        type_id, _, _, count = struct.unpack_from("<IIII", block, rec + 1)
        vals = []
        for k in range(count):
            if value >= values:
                raise Damaged("value counts exceed the values")
            mask, *attrs = struct.unpack_from("<I6I", block, 4 * types + 17 * types + 28 * value)
            vals.append({"mask": mask, "ord": s32(attrs[1]), "literal": s32(attrs[5]), "attrs": attrs})
            value += 1
        result.append({"id": s32(type_id), "complete": complete, "values": vals})
    if value != values:
        raise Damaged("value counts do not add up")
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dttdb")
    parser.add_argument("--etdb")
    parser.add_argument("--strings")
    parser.add_argument("--ids")
    args = parser.parse_args()
    texts = load_strings([args.strings, args.ids])

    def name(ident):
        ident = s32(ident)
        return texts.get(ident, "#%d" % ident)

    try:
        with open(args.dttdb, "rb") as f:
            db = read_dtt(f.read())
        for kind, label in (("da", "DAType"), ("do", "DOType")):
            for t in db[kind]:
                print("%s %s size %d rows %d" % (label, name(t["key"]), t["size"], t["rows"]))
                for r in children(db, t):
                    print("  %s type %d size %d offset %d" % (name(r["path"][0]), r["type"], r["size"], r["offset"]))
        if args.etdb:
            with open(args.etdb, "rb") as f:
                for t in read_etdb(f.read()):
                    print("EnumType %s: %s" % (name(t["id"]), ", ".join(
                        "%d=%s" % (v["ord"], name(v["literal"])) for v in t["values"])))
    except (Damaged, struct.error) as e:
        print("damaged: %s" % e, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
