#!/usr/bin/env python3
"""Lists the entries of a circular log file.

File layout (all integers big-endian):
  0  u16 version (2)            2  u16 control record length (22)
  4  u32 next write position    8  u32 oldest entry position
  12 u32 commit copy of next    16 u32 end mark (end of the area before the last wrap)
  20 u32 newest entry id        24 entries back to back
Entry: u16 size (header included), u16 type, u32 seconds, u32 fraction<<8 | quality,
u32 entry id, body of size-16 bytes. Type 0 bodies are binary values, other types text.
When the oldest position lies behind the next one, the entries run from the oldest
to the end mark and then from offset 24 to the next position.

Output: one line per entry, oldest first:
  <id> <type as 0x%04X> <seconds>.<milliseconds> <size> <text, or hex for type 0>
Exit status 0 for a consistent file (also when empty), 2 for a damaged one.
"""
import struct
import sys


class Damaged(Exception):
    pass


def read_entries(data):
    if len(data) < 24:
        raise Damaged("file shorter than its header")
    version, length, nxt, oldest, commit, end, newest = struct.unpack(">HHIIIII", data[:24])
    if version != 2 or length != 22:
        raise Damaged("version %d, control length %d" % (version, length))
    if commit != nxt:
        raise Damaged("write interrupted (commit %d, next %d)" % (commit, nxt))
    if oldest == nxt:
        return []
    if oldest < nxt:
        ranges = [(oldest, nxt)]
    else:
        ranges = [(oldest, end), (24, nxt)]
    entries = []
    for start, stop in ranges:
        pos = start
        while pos < stop:
            if pos + 16 > len(data):
                raise Damaged("entry header at %d beyond the file" % pos)
            size, etype, secs, frac, eid = struct.unpack(">HHIII", data[pos:pos + 16])
            if size < 16 or size > 1024 or pos + size > len(data):
                raise Damaged("entry at %d has size %d" % (pos, size))
            entries.append((eid, etype, secs, frac, size, data[pos + 16:pos + size]))
            pos += size
        if pos != stop:
            raise Damaged("entries end at %d, not at %d" % (pos, stop))
    if entries and entries[-1][0] != newest:
        raise Damaged("newest id %d, last entry %d" % (newest, entries[-1][0]))
    return entries


def main(argv):
    if len(argv) != 2:
        print("usage: logdecode.py <log file>", file=sys.stderr)
        return 1
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        entries = read_entries(data)
    except Damaged as e:
        print("damaged: %s" % e, file=sys.stderr)
        return 2
    for eid, etype, secs, frac, size, body in entries:
        millis = ((frac >> 8) * 1000) >> 24
        if etype == 0:
            text = body.hex()
        else:
            text = body.split(b"\0", 1)[0].decode("latin-1")
        print("%d 0x%04X %d.%03d %d %s" % (eid, etype, secs, millis, size, text))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
