#!/usr/bin/env python3
"""Independent reader of IEC8ParDB object-directory files.

Written from the file's description, not from the module's code: a 180-byte
little-endian header (magic 0x49454338, version text reference, CRC-32 of
every byte after the header, and the offsets and sizes of 19 sections), then
the sections. After the last section the file may hold SvCb blocks, which
the header does not name: the tag "SvCb", a u32 size, and that many bytes of
36-byte records of sampled-value control blocks. Checks the magic, the
checksum and the version, lists every section with its place, size and
record count, and with --records the logical devices, variables, data sets
and control blocks.

Exit status: 0 the file is sound, 1 it is not, 2 usage.
"""
import argparse
import struct
import sys
import zlib

HEADER = 180
MAGIC = 0x49454338
VERSION = "V01.00.018"
NONE = 0xFFFFFFFF

# (name, header field offset, size comes first, fixed record size or None)
SECTIONS = [
    ("LD", 76, False, 17),
    ("LNInst", 84, False, 13),
    ("LNType", 92, False, None),
    ("RtRef", 100, False, 18),
    ("DataSet", 108, False, None),
    ("Rcb", 116, False, 53),
    ("Log", 124, False, 8),
    ("LogControl", 132, False, 25),
    ("GoCb", 140, False, 52),
    ("DttMappingEntry", 52, True, 26),
    ("DttElementInfo", 60, True, 8),
    ("HashNode", 20, False, 16),
    ("MmsMappingData", 28, False, 48),
    ("MmsMappingEntry", 36, False, 48),
    ("MmsReportEntry", 44, False, 12),
    ("ExtRef", 68, True, 28),
    ("Sgcb", 172, False, 4),
    ("Path", 148, False, None),
    ("String", 156, False, None),
]


class Bad(Exception):
    pass


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


FCS = ["MX", "ST", "CF", "DC", "SP", "SG", "SV", "EX", "SR", "OP", "BL", ""]


def path_text(packed):
    """Text form of a packed numeric path: one flag bit, the value count and
    each value as a sign bit and a magnitude, most significant bit first; a
    magnitude of k hexadecimal digits is k - 1 one bits, a zero bit and 4k
    bits. Numeric ids come first, a 0 switches to string ids, and a 0 between
    string ids joins the next one to the element before it."""
    bits = "".join("{:08b}".format(b) for b in packed)
    pos = [0]

    def bit():
        b = bits[pos[0]] if pos[0] < len(bits) else "0"
        pos[0] += 1
        return b

    def value():
        k = 1
        while bit() == "1":
            k += 1
        return int("".join(bit() for _ in range(4 * k)), 2)

    backslash = bit() == "1"
    values = []
    for _ in range(value()):
        negative = bit() == "1"
        m = value()
        values.append(-m if negative else m)
    numeric, strings, in_strings, join = [], [], False, False
    for v in values:
        if not in_strings:
            if v == 0:
                in_strings = True
            else:
                numeric.append(str(v))
        elif v == 0:
            join = True
        elif join and strings:
            strings[-1].append(v)
            join = False
        else:
            strings.append([v])
    text = "/".join(numeric)
    parts = [str(e[0]) if len(e) == 1 else "(" + ",".join(map(str, e)) + ")" for e in strings]
    if parts:
        text += ":" + "/".join(parts)
    return ("\\" if backslash else "") + text


class ParDb:
    def __init__(self, data):
        self.data = data
        if len(data) < HEADER:
            raise Bad("%d bytes, shorter than the header" % len(data))
        if u32(data, 0) != MAGIC:
            raise Bad("magic 0x%08x" % u32(data, 0))
        stored = u32(data, 8)
        computed = zlib.crc32(data[HEADER:]) & 0xFFFFFFFF
        if stored != computed:
            raise Bad("checksum 0x%08x, header says 0x%08x" % (computed, stored))
        self.crc = computed
        self.sections = {}
        for name, field, size_first, rec in SECTIONS:
            a, b = u32(data, field), u32(data, field + 4)
            off, size = (b, a) if size_first else (a, b)
            if size and (off < HEADER or off + size > len(data)):
                raise Bad("%s section %d+%d outside the file" % (name, off, size))
            if rec and size % rec:
                raise Bad("%s section of %d bytes is no whole number of %d-byte records" % (name, size, rec))
            self.sections[name] = (off, size, rec)
        self.sv_cbs = []
        end = max([off + size for off, size, _ in self.sections.values() if size] + [HEADER])
        while end < len(data):
            if len(data) - end < 8 or data[end:end + 4] != b"SvCb":
                raise Bad("%d bytes after the sections are no SvCb block" % (len(data) - end))
            size = u32(data, end + 4)
            if end + 8 + size > len(data) or size % 36:
                raise Bad("SvCb block at %d of %d bytes does not fit" % (end, size))
            self.sv_cbs += [data[at:at + 36] for at in range(end + 8, end + 8 + size, 36)]
            end += 8 + size
        self.version = self.text(u32(data, 4))
        if self.version != VERSION:
            raise Bad("version %r" % self.version)
        self.max_assoc = u32(data, 12)
        self.max_reports = u32(data, 16)
        self.edition = u32(data, 164)
        self.comp_key = u32(data, 168)

    def sec(self, name):
        off, size, _ = self.sections[name]
        return self.data[off:off + size]

    def text(self, ref):
        if ref == NONE:
            return None
        s = self.sec("String")
        if ref >= len(s):
            raise Bad("string reference %d outside the String section" % ref)
        end = s.find(b"\0", ref)
        if end < 0:
            raise Bad("text at %d has no end" % ref)
        return s[ref:end].decode("latin-1")

    def paths(self):
        s, pos, out = self.sec("Path"), 0, {}
        while pos < len(s):
            if len(s) - pos < 8:
                raise Bad("Path record at %d cut short" % pos)
            length = u32(s, pos + 4)
            if pos + 8 + length > len(s):
                raise Bad("Path record at %d runs past its section" % pos)
            out[pos] = s[pos + 8:pos + 8 + length]
            pos += 8 + length
        return out

    def records(self, name):
        off, size, rec = self.sections[name]
        return [self.data[off + i:off + i + rec] for i in range(0, size, rec)]

    def ln_types(self):
        s, pos, out = self.sec("LNType"), 0, []
        while pos < len(s):
            tid, n = struct.unpack_from("<II", s, pos)
            pos += 8
            if pos + 35 * n > len(s):
                raise Bad("LNType %d runs past its section" % tid)
            elems = []
            for i in range(n):
                e = s[pos + 35 * i:pos + 35 * (i + 1)]
                tag = e[0]
                size, span, value = struct.unpack_from("<iii", e, 1)
                name_ref = u32(e, 15)
                offset = struct.unpack_from("<i", e, 23)[0]
                rd, wr = struct.unpack_from("<hh", e, 27)
                rt = u32(e, 31)
                elems.append((tag, size, span, value, self.text(name_ref) if name_ref else None, offset, rd, wr, rt))
            pos += 35 * n
            out.append((tid, elems))
        return out

    def data_sets(self):
        s, pos, out = self.sec("DataSet"), 0, []
        while pos < len(s):
            dom, name, n = struct.unpack_from("<III", s, pos)
            pos += 12
            members = []
            for _ in range(n):
                md, mi = struct.unpack_from("<II", s, pos)
                members.append((self.text(md), self.text(mi)))
                pos += 8
            out.append((self.text(dom), self.text(name), members))
        return out

    def mapping(self):
        """(path text, FC, variable, element index, element count, DTT type)
        of every mapping entry, hash node by hash node and slot by slot."""
        paths = self.paths()
        data = iter(self.records("MmsMappingData"))
        entries = iter(self.records("MmsMappingEntry"))
        out = []
        for node in self.records("HashNode"):
            if u32(node, 12) == 0:
                continue
            slots = next(data)
            text = path_text(paths[u32(node, 8)]) if u32(node, 8) in paths else "?"
            for i in range(12):
                if u32(slots, 4 * i) == 0:
                    continue
                e = next(entries)
                out.append((text, FCS[i], self.text(u32(e, 4)), u32(e, 8), u32(e, 12), self.text(u32(e, 16))))
        return out

    def counts(self):
        out = {}
        for name, (off, size, rec) in self.sections.items():
            if rec:
                out[name] = size // rec
        out["LNType"] = len(self.ln_types())
        out["DataSet"] = len(self.data_sets())
        out["Path"] = len(self.paths())
        out["String"] = self.sec("String").count(b"\0")
        return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("file")
    ap.add_argument("--records", action="store_true", help="list the directory's objects too")
    args = ap.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    try:
        db = ParDb(data)
        counts = db.counts()
    except Bad as e:
        print("%s: refused: %s" % (args.file, e))
        return 1
    print("IEC8ParDB %s: %d bytes, CRC-32 0x%08x ok, version %s, edition %d, CompKey 0x%x, "
          "MaxDynamicAssociation %d, MaxNumberOfReports %d"
          % (args.file, len(data), db.crc, db.version, db.edition, db.comp_key, db.max_assoc, db.max_reports))
    for name, _, _, _ in SECTIONS:
        off, size, _ = db.sections[name]
        print("section %-16s offset %7d size %7d records %5d" % (name, off, size, counts[name]))
    if args.records:
        for r in db.records("LD"):
            print("LD %s listed=%d vars=%d nvls=%d journals=%d"
                  % (db.text(u32(r, 0)), struct.unpack_from("b", r, 16)[0], u32(r, 4), u32(r, 8), u32(r, 12)))
        types = {tid: elems for tid, elems in db.ln_types()}
        for r in db.records("LNInst"):
            scope = r[12]
            dom = db.text(u32(r, 0)) if scope == 1 else ""
            tid = u32(r, 8)
            size = types[tid][0][2] if tid in types else -1
            print("LNInst %s/%s type %d size %d" % (dom, db.text(u32(r, 4)), tid, size))
        for dom, name, members in db.data_sets():
            print("DataSet %s/%s: %s" % (dom, name, ", ".join("%s/%s" % m for m in members)))
        for r in db.records("Rcb"):
            print("Rcb %s kind=%d rptID=%s datSet=%s optFlds=%02x%02x trgOps=0x%02x confRev=%d"
                  % (db.text(u32(r, 8)), r[24], db.text(u32(r, 25)), db.text(u32(r, 20)), r[29], r[30], r[35],
                     u32(r, 40)))
        for r in db.records("Log"):
            print("Log %s/%s" % (db.text(u32(r, 0)), db.text(u32(r, 4))))
        for r in db.records("LogControl"):
            print("LogControl %s/%s logRef=%s trgOps=0x%02x" % (db.text(u32(r, 0)), db.text(u32(r, 4)),
                                                             db.text(u32(r, 8)), r[24]))
        for r in db.records("GoCb"):
            print("GoCb %s/%s goID=%s datSet=%s appID=0x%04x mac=%s subscription=%d ndsCom=%d"
                  % (db.text(u32(r, 0)), db.text(u32(r, 4)), db.text(u32(r, 20)), db.text(u32(r, 16)),
                     struct.unpack_from("<H", r, 40)[0], "-".join("%02X" % x for x in r[44:50]), r[51], r[50]))
        for r in db.sv_cbs:
            conf_rev, smp_rate, no_asdu, opt, smp_mod, app_id, vlan = struct.unpack_from("<IHHBBHH", r, 16)
            print("SvCb %s/%s svID=%s datSet=%s confRev=%d smpRate=%d noASDU=%d optFlds=0x%02x smpMod=%d "
                  "appID=0x%04x priority=%d vid=%d mac=%s"
                  % (db.text(u32(r, 0)), db.text(u32(r, 4)), db.text(u32(r, 8)), db.text(u32(r, 12)), conf_rev,
                     smp_rate, no_asdu, opt, smp_mod, app_id, vlan >> 13, vlan & 0xFFF,
                     "-".join("%02X" % x for x in r[30:36])))
        for path, fc, var, index, count, dtt in db.mapping():
            print("Mapping %s fc=%s %s elements %d+%d dtt=%s" % (path, fc or "-", var, index, count, dtt))
        rt = db.records("RtRef")
        for i, r in enumerate(rt):
            print("RtRef %d kind=%d trgOps=0x%02x" % (i, r[16], r[17]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
