#!/usr/bin/env python3
"""Reads the string-id overview (sis:StringIDs) and the correction list
(sis:StringIDCorrections) with the independent Dcl decoder and checks them
against what the test expects:

    check_string_id_files.py --decoder DIR --data DIR --overview FILE --first ID --last ID
                             --corrections FILE --expect ORIGINAL=CORRECTED...

Exit status 0 when both files hold exactly the expected entries.
"""
import argparse
import os
import sys

# Index tables of the sis and base element classes the two files use:
# attribute index -> (attribute name id, value type), child index -> element.
CLASSES = {
    1189: {"attrs": {1: (1, 2), 2: (470, 2), 3: (471, 4), 4: (1192, 2)}, "children": {1: 949, 3: 1198},
           "content": 0, "any": False},
    1198: {"attrs": {1: (1, 2), 2: (1190, 3), 3: (1191, 10)}, "children": {1: 498}, "content": 0, "any": False},
    1193: {"attrs": {1: (1, 2), 2: (470, 2), 3: (471, 4), 4: (1196, 10)}, "children": {1: 949, 2: 1188, 3: 498},
           "content": 0, "any": False},
    1188: {"attrs": {1: (1, 2), 2: (1194, 10), 3: (1195, 10)}, "children": {1: 498}, "content": 0, "any": False},
    949: {"attrs": {1: (1, 2), 2: (943, 4), 3: (944, 4), 4: (540, 4), 5: (495, 3), 6: (945, 2), 7: (946, 4),
                    8: (947, 17), 9: (948, 17), 10: (263, 19)},
          "children": {1: 938, 2: 940, 3: 498}, "content": 0, "any": False},
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--decoder", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--overview", required=True)
    ap.add_argument("--first", type=int, required=True)
    ap.add_argument("--last", type=int, required=True)
    ap.add_argument("--corrections", required=True)
    ap.add_argument("--expect", nargs="*", default=[])
    a = ap.parse_args()
    sys.path.insert(0, a.decoder)
    import dcl_decode  # noqa: E402

    names = dcl_decode.load_tsv(os.path.join(a.data, "name-table.tsv"))
    strings = dcl_decode.load_tsv(os.path.join(a.data, "builtin-strings.tsv"))
    strings.update(dcl_decode.load_tsv(os.path.join(a.data, "addon-strings.tsv")))
    decoder = dcl_decode.Decoder(names, strings, CLASSES)
    failures = []

    with open(a.overview, "rb") as f:
        _, roots = decoder.decode(f.read())
    root = roots[0][1][0]
    if root["name"] != "sis:StringIDs":
        failures.append("overview root is %s" % root["name"])
    ids = []
    for child in root["children"]:
        if child["name"] == "sis:StringID":
            attrs = dict(child["attrs"])
            ids.append(int(attrs["strId"]))
            if attrs["string"] != strings.get(int(attrs["strId"])):
                failures.append("overview text of %s is %r" % (attrs["strId"], attrs["string"]))
    if ids != list(range(a.first, a.last + 1)):
        failures.append("overview ids %s" % ids)

    with open(a.corrections, "rb") as f:
        _, roots = decoder.decode(f.read())
    root = roots[0][1][0]
    if root["name"] != "sis:StringIDCorrections":
        failures.append("correction root is %s" % root["name"])
    pairs = ["%s=%s" % (dict(c["attrs"])["originalStrId"], dict(c["attrs"])["correctedStrId"])
             for c in root["children"] if c["name"] == "sis:StringIDCorrection"]
    if pairs != a.expect:
        failures.append("corrections %s, expected %s" % (pairs, a.expect))

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
