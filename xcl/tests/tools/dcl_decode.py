#!/usr/bin/env python3
"""Independent decoder of binary Dcl documents, written from the format
description (header, namespace and wide-attribute lists, string tables,
fragments, elements, values, checksums).

The element and attribute index tables of the schema are not part of the file;
the caller hands in the tables of the element classes the file uses, with the
key of each keyed class, which fragment addresses name.

Fragments: the elements of the first fragment (no address) are children of
the document; a fragment with an address (the location path of a node, as
"/tof:TOF/tof:TraceSession[#0]") appends its elements under that node, and
names them the way that node names its children.
"""
import struct
import zlib

TEXT_TYPES = {2: "string id", 3: "text"}


class DclError(Exception):
    pass


def stored_crc(data):
    """Checksum as the files store it: CRC-32 started at 0xFFFFFFFF, no final inversion."""
    return (~zlib.crc32(data)) & 0xFFFFFFFF


def load_tsv(path):
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            ident, text = line.split("\t", 1)
            table[int(ident)] = text
    return table


class Cursor:
    def __init__(self, data, pos=0, end=None):
        self.data = data
        self.pos = pos
        self.end = len(data) if end is None else end

    def take(self, n):
        if self.pos + n > self.end:
            raise DclError("read beyond the end at %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack(">H", self.take(2))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def u64(self):
        return struct.unpack(">Q", self.take(8))[0]

    def text(self):
        zero = self.data.find(b"\0", self.pos, self.end)
        if zero < 0:
            raise DclError("text without end at %d" % self.pos)
        s = self.data[self.pos:zero].decode("utf-8")
        self.pos = zero + 1
        return s


class Decoder:
    def __init__(self, names, strings, classes):
        self.names = names          # name id -> name
        self.strings = strings      # fixed string id -> text
        self.classes = classes      # element name id -> {"attrs", "children", "content", "any"}

    def read_table(self, c, registered, version):
        start = c.pos
        length, count, compression, params = c.u32(), c.u16(), c.u8(), c.u16()
        if compression != 0 or params != 0:
            raise DclError("compressed string table")
        ids = [c.u16() for _ in range(count)] if registered else []
        texts = [c.text() for _ in range(count)]
        used = c.pos - start
        expected = length + (2 * count if registered and version == 1 else 0)
        if used != expected:
            raise DclError("string table length %d, bytes %d" % (length, used))
        return ids, texts

    def decode(self, data):
        if data[:4] != b"Dcl\0":
            raise DclError("no Dcl tag")
        c = Cursor(data, 4)
        header = {}
        size = c.u16()
        if size < 55:
            raise DclError("header too small")
        header["format"] = c.u8()
        header["errors"] = c.u8()
        header["xmlLanguage"] = c.take(8).split(b"\0")[0].decode()
        header["xmlLanguageVersion"] = c.take(10).split(b"\0")[0].decode()
        header["library"] = c.take(13).split(b"\0")[0].decode()
        header["length"] = c.u32()
        header["crc"] = c.u32()
        header["encoding"] = c.u8()
        header["fragments"] = c.u16()
        header["idSize"] = c.u8()
        header["fixed"] = c.u32()
        header["registry"] = c.u32()
        c.take(size - 55)
        header_end = c.pos
        header["namespaces"] = [c.u16() for _ in range(c.u16())]
        header["wide"] = set(c.u16() for _ in range(c.u16()))
        version = header["format"]
        _, main_local = self.read_table(c, False, version)
        reg_ids, reg_texts = self.read_table(c, True, version)
        tables_end = c.pos
        if header["length"] != len(data):
            raise DclError("file length field %d, file %d" % (header["length"], len(data)))
        registered = dict(zip(reg_ids, reg_texts))
        header_bytes = data[4:43] + data[47:tables_end]
        roots = []
        document = {"name": None, "name_id": None, "attrs": [], "content": None, "children": []}
        header["document"] = document
        header["addresses"] = []
        pos = tables_end
        fragment_heads = b""
        header["fragment_crcs"] = []
        for _ in range(header["fragments"]):
            f = Cursor(data, pos)
            hsize, flen, fcrc, style, alen = f.u16(), f.u32(), f.u32(), f.u8(), f.u16()
            if hsize != 14 or flen < 13 or pos + flen > len(data) or style != 0:
                raise DclError("bad fragment header at %d" % pos)
            fragment_heads += data[pos:pos + 14]
            address = f.take(alen).split(b"\0")[0].decode() if alen else ""
            f.u8()
            body_start = f.pos
            f.end = pos + flen
            computed = stored_crc(data[body_start:pos + flen])
            header["fragment_crcs"].append((fcrc, computed))
            if computed != fcrc:
                raise DclError("fragment checksum mismatch")
            _, frag_local = self.read_table(f, False, version)
            frag_ids, frag_texts = self.read_table(f, True, version)
            registered.update(zip(frag_ids, frag_texts))
            local = main_local + frag_local
            ctx = {"registry": header["registry"], "local": local, "registered": registered,
                   "version": version, "wide": header["wide"], "langver": header["xmlLanguageVersion"]}
            header["addresses"].append(address)
            base = document if alen == 0 else self.find_node(document, address)
            elements = []
            while f.pos < f.end:
                e = self.element(f, ctx, base["name_id"])
                elements.append(e)
                base["children"].append(e)
            if f.pos != f.end:
                raise DclError("fragment has %d stray bytes" % (f.end - f.pos))
            roots.append((address, elements))
            pos += flen
        if pos != len(data):
            raise DclError("bytes after the last fragment")
        computed = stored_crc(header_bytes + fragment_heads)
        header["computed_crc"] = computed
        if computed != header["crc"]:
            raise DclError("header checksum mismatch")
        return header, roots

    def string_value(self, v, ctx):
        if v <= ctx["registry"]:
            if v == 0:
                return None
            if v == 1:
                return ""
            if v in ctx["registered"]:
                return ctx["registered"][v]
            if v in self.strings:
                return self.strings[v]
            raise DclError("unknown string id %d" % v)
        index = 65535 - v if ctx["version"] >= 2 else v - (ctx["registry"] + 1)
        if index < 0 or index >= len(ctx["local"]):
            raise DclError("local string %d missing" % index)
        return ctx["local"][index]

    def value(self, c, t, ctx, is_attribute):
        if t in (1, 20):
            n = c.u8()
            if n == 0xFF:
                return c.text()
            return c.take(n).hex()
        if t == 3:
            return c.text()
        if t in (4, 10, 11, 21):
            v = c.u32()
            if t == 10 and v >= 2**31:
                v -= 2**32
            if t == 4:
                return "V%02d.%02d.%02d" % (v // 10000, (v % 10000) // 100, v % 100)
            return str(v)
        if t == 5:
            lo, hi = c.u16(), c.u16()
            return "Txt%d_%d" % (lo - 65536 if lo >= 32768 else lo, hi)
        if t in (6, 7):
            v = c.u8()
            return str(v - 256 if t == 6 and v >= 128 else v)
        if t in (8, 9):
            v = c.u16()
            return str(v - 65536 if t == 8 and v >= 32768 else v)
        if t == 16:
            return "true" if c.u8() == 0xFF else "false"
        if t == 14:
            return repr(struct.unpack(">f", c.take(4))[0])
        if t == 22:
            if is_attribute and not self.current_version(ctx):
                v = c.u32()
                return str(v - 2**32 if v >= 2**31 else v)
            d = struct.unpack(">d", c.take(8))[0]
            return ("%.15f" % d).rstrip("0").rstrip(".") or "0"
        if t == 15:
            return repr(struct.unpack(">d", c.take(8))[0])
        if t in (12, 13, 17):
            v = c.u64()
            return str(v - 2**64 if t == 12 and v >= 2**63 else v)
        if t in (18, 19):
            return c.take(c.u32()).hex()
        return self.string_value(c.u16(), ctx)

    @staticmethod
    def current_version(ctx):
        text = ctx["langver"]
        if not text.startswith("V"):
            return False
        parts = text[1:].split(".")
        try:
            return int(parts[0]) * 10000 + int(parts[1]) * 100 + int(parts[2]) >= 10100
        except (ValueError, IndexError):
            return False

    def key_text(self, node, siblings):
        """Key text of a node as location paths give it: the key attribute's
        text, the composite text of several key attributes, or "#" and the
        position among same-named siblings."""
        key = self.classes.get(node["name_id"], {}).get("key")
        if key is None:
            return None
        if key == "#":
            same = [n for n in siblings if n["name"] == node["name"]]
            return "#%d" % next(i for i, n in enumerate(same) if n is node)
        attrs = dict(node["attrs"])
        parts = [key] if isinstance(key, str) else list(key)
        return "".join("" if attrs.get(p) is None else attrs.get(p) for p in parts)

    def find_node(self, document, address):
        """The node a fragment address names: "/" the document, else steps of
        an element name with an optional "[key]"."""
        if not address.startswith("/"):
            raise DclError("fragment address %r is not absolute" % address)
        node = document
        rest = address[1:]
        while rest:
            cut = len(rest)
            for stop in ("/", "["):
                at = rest.find(stop)
                if 0 <= at < cut:
                    cut = at
            name, rest = rest[:cut], rest[cut:]
            key = None
            if rest.startswith("["):
                end = rest.find("]")
                if end < 0:
                    raise DclError("fragment address %r has an open key" % address)
                key, rest = rest[1:end], rest[end + 1:]
            if rest.startswith("/"):
                rest = rest[1:]
            found = None
            for child in node["children"]:
                if child["name"] == name and (key is None or self.key_text(child, node["children"]) == key):
                    found = child
                    break
            if found is None:
                raise DclError("fragment address %r names no node (step %s[%s])" % (address, name, key))
            node = found
        return node

    def element(self, c, ctx, parent):
        # parent: None for the document, 0 for an element written by name.
        if parent is None or self.classes.get(parent, {}).get("any"):
            name_id = c.u16()
            if name_id == 0:  # an element without a built-in name, written by name
                name = c.text()
        else:
            index = c.u8()
            if index == 0:
                name_id = 0
                name = c.text()
            else:
                children = self.classes.get(parent, {}).get("children", {})
                if index not in children:
                    raise DclError("child index %d unknown under element %d" % (index, parent))
                name_id = children[index]
        cls = self.classes.get(name_id, {"attrs": {}, "children": {}, "content": 0, "any": False})
        b = c.u8()
        count = b & 0x7F
        first = c.u8()
        children = first if first < 0x80 else (first & 0x7F) * 256 + c.u8()
        attrs = []
        wide = name_id in ctx["wide"]
        read = 0
        while read < count:
            byte = c.u8()
            indices = [byte] if wide else [byte & 0x0F, byte >> 4]
            for index in indices:
                if read >= count:
                    break
                if index == 0:
                    aname = c.text()
                    atype = c.u8()
                else:
                    aid, atype = cls["attrs"][index]
                    aname = self.names[aid]
                attrs.append((aname, self.value(c, atype, ctx, True)))
                read += 1
        content = None
        if b & 0x80:
            ctype = c.u8()
            content = self.value(c, ctype, ctx, False)
        kids = [self.element(c, ctx, name_id) for _ in range(children)]
        return {"name": self.names.get(name_id, "?") if name_id else name, "name_id": name_id, "attrs": attrs,
                "content": content, "children": kids}


def canonical(elements, depth=0, skip_xmlns=True):
    lines = []
    for e in elements:
        attrs = sorted(a for a in e["attrs"] if not (skip_xmlns and a[0].startswith("xmlns")))
        line = "  " * depth + e["name"] + "".join(' %s="%s"' % (n, "" if v is None else v) for n, v in attrs)
        if e["content"] is not None:
            line += ' = "%s"' % e["content"]
        lines.append(line)
        lines.extend(canonical(e["children"], depth + 1, skip_xmlns))
    return lines
