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
