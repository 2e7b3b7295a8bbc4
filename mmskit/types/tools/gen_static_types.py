#!/usr/bin/env python3
"""Generates the static type table of the kit from data/static-types.tsv.

usage: gen_static_types.py <static-types.tsv> <StaticTypeTexts.cpp>

Every row gives id, name, data size, element count ("-" when free) and the
type text. The ids must run from 0 to 497 without a gap and the names must
be unique, since stored object directories name their types by id.
"""
import sys

COUNT = 498


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    rows = []
    with open(sys.argv[1], encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            cols = line.split("\t")
            if len(cols) != 5:
                sys.exit("%s:%d: 5 columns expected, %d found" % (sys.argv[1], number, len(cols)))
            rows.append((int(cols[0]), cols[1], cols[2], cols[3], cols[4], number))
    if [r[0] for r in rows] != list(range(COUNT)):
        sys.exit("%s: the ids must run from 0 to %d in order" % (sys.argv[1], COUNT - 1))
    names = [r[1] for r in rows]
    if len(set(names)) != len(names):
        sys.exit("%s: a type name occurs twice" % sys.argv[1])
    out = [
        "// Generated from data/static-types.tsv by tools/gen_static_types.py; do not edit.",
        '#include "StaticTypes.h"',
        "",
        "namespace MmsKit {",
        "",
        "const SStaticTypeText kStaticTypeTexts[kStaticTypeTextCount] = {",
    ]
    for r in rows:
        out.append("    {%d, %s, %s}," % (r[0], c_string(r[1]), c_string(r[4])))
    out += ["};", "", "const SStaticTypeExpectation kStaticTypeExpectations[kStaticTypeTextCount] = {"]
    for r in rows:
        size = -1 if r[2] == "-" else int(r[2])
        count = -1 if r[3] == "-" else int(r[3])
        out.append("    {%d, %d}," % (size, count))
    out += ["};", "", "}  // namespace MmsKit", ""]
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
