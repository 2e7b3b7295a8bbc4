#!/usr/bin/env python3
"""dcltool round trip: XML to Dcl to XML gives the same tree; the dump shows
the layout; damaged files fail unless --tolerant is given; bad usage exits 2."""
import argparse
import os
import subprocess
import sys


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dcltool", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--secrets", help="XML document holding secret attribute values")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    tool = a.dcltool
    src = os.path.join(a.fixtures, "small.xml")
    dcl = os.path.join(a.work, "small.dcl")
    xml = os.path.join(a.work, "small.xml")
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    check(run([tool, "todcl", src, dcl]).returncode == 0, "todcl")
    check(run([tool, "toxml", dcl, xml]).returncode == 0, "toxml")
    tree_src = run([tool, "tree", src]).stdout
    tree_back = run([tool, "tree", xml]).stdout
    strip = lambda t: [" ".join(p for p in l.split(" ") if not p.startswith("xmlns")) for l in t.splitlines()]
    check(strip(tree_src) == strip(tree_back), "tree survives XML -> Dcl -> XML")
    dump = run([tool, "dump", dcl])
    check(dump.returncode == 0 and "header checksum ok" in dump.stdout and "(ok)" in dump.stdout, "dump:\n" + dump.stdout)
    with open(dcl, "rb") as f:
        data = bytearray(f.read())
    at = data.find(b"inside")
    data[at] ^= 0x01  # a text of the string tables: the header checksum breaks
    bad = os.path.join(a.work, "bad.dcl")
    with open(bad, "wb") as f:
        f.write(data)
    strict = run([tool, "toxml", bad, os.path.join(a.work, "bad.xml")])
    check(strict.returncode == 1 and "CRC does not match" in strict.stderr, "strict read refuses: " + strict.stderr)
    tolerant = run([tool, "--tolerant", "toxml", bad, os.path.join(a.work, "bad.xml")])
    check(tolerant.returncode == 0, "tolerant read: " + tolerant.stderr)
    check(run([tool, "frobnicate", src]).returncode == 2, "usage")
    helped = run([tool, "--help"])
    check(helped.returncode == 0 and "usage: dcltool toxml" in helped.stdout, "--help: " + helped.stdout + helped.stderr)

    # A conversion that fails leaves no damaged output behind, and an output
    # that was there before stays as it was.
    faulty = os.path.join(a.work, "faulty.xml")
    with open(faulty, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\r\n'
                '<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007" revision="B">'
                '<Private type="x"><AlsoUnknown/></Private><Header id="x"/></SCL>\r\n')
    out = os.path.join(a.work, "faulty.dcl")
    if os.path.exists(out):
        os.remove(out)
    failed = run([tool, "todcl", faulty, out])
    check(failed.returncode == 1 and not os.path.exists(out), "failed todcl leaves no output: " + failed.stderr)
    with open(out, "wb") as f:
        f.write(b"previous")
    run([tool, "todcl", faulty, out])
    with open(out, "rb") as f:
        check(f.read() == b"previous", "failed todcl keeps the previous output")
    check(not [n for n in os.listdir(a.work) if ".tmp" in n], "no temporary file left")

    # Plain text is no document: refused as having no root element. An
    # attribute outside the schema is named in its report (its name id is
    # given per run).
    plain = os.path.join(a.work, "plain.xml")
    with open(plain, "w", encoding="utf-8") as f:
        f.write("plain text, no element\n")
    refused = run([tool, "todcl", plain, os.path.join(a.work, "plain.dcl")])
    check(refused.returncode == 1 and "has no root element" in refused.stderr, "plain text: " + refused.stderr)
    released = os.path.join(a.work, "released.xml")
    with open(released, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\r\n'
                '<SCL xmlns="http://www.iec.ch/61850/2003/SCL" version="2007" revision="B" release="4">'
                '<Header id="x"/></SCL>\r\n')
    named = run([tool, "todcl", released, os.path.join(a.work, "released.dcl")])
    check("Invalid attribute 'release'" in named.stderr, "invalid attribute named: " + named.stderr)

    # The Dcl form has no place for xsi:schemaLocation: the tool says so.
    located = os.path.join(a.work, "located.xml")
    with open(located, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\r\n'
                '<SCL xmlns="http://www.iec.ch/61850/2003/SCL" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                'xsi:schemaLocation="http://www.iec.ch/61850/2003/SCL SCL.xsd" version="2007" revision="B">'
                '<Header id="x"/></SCL>\r\n')
    noted = run([tool, "todcl", located, os.path.join(a.work, "located.dcl")])
    check(noted.returncode == 0 and "xsi:schemaLocation" in noted.stderr and "not kept" in noted.stderr,
          "schemaLocation note: " + noted.stderr)
    check(run([tool, "toxml", os.path.join(a.work, "missing.dcl"), xml]).returncode == 1, "missing input")
    if a.secrets:
        # Password hashes, salts and signatures never show in a dump or tree.
        sdcl = os.path.join(a.work, "secrets.dcl")
        check(run([tool, "todcl", a.secrets, sdcl]).returncode == 0, "todcl secrets")
        with open(a.secrets, encoding="utf-8") as f:
            text = f.read()
        secrets = [text.split(k + '="', 1)[1].split('"', 1)[0] for k in (" hMac", " randomId", " signature")]
        for cmd in ("dump", "tree"):
            out = run([tool, cmd, sdcl]).stdout
            check("<hidden>" in out, cmd + " shows secrets as hidden:\n" + out)
            for v in secrets:
                check(v not in out, cmd + " leaks " + v)
        check(all(v not in run([tool, "tree", a.secrets]).stdout for v in secrets), "tree of XML hides secrets")
    for f in failures:
        print("FAILED:", f)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
