#!/usr/bin/env python3
"""Checks the Dcl writer with the independent decoder: the worked example of
the format description byte for byte, its checksums against zlib, and a small
document converted by dcltool, decoded here and compared with its expected tree
and with the tree the library reads back."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dcl_decode  # noqa: E402

WORKED_EXAMPLE = bytes.fromhex(
    "44636C00 0037 02 00" + "00" * 8 + "00" * 10 + "30312E31302E30302E30313700" + "0000009C" + "2DB21343"
    + "00 0001 02 000047CC 00004818" + "0000" + "0009 0038 0096 0097 00B2 00DD 01C0 01C7 01C8 04E0"
    + "00000013 0002 00 0000 3230303700 44656D6F00" + "00000009 0000 00 0000"
    + "000E 0000002F 2C5E282F 00 0000 00" + "00000009 0000 00 0000" + "00000009 0000 00 0000"
    + "0005 02 01 32 FFFF 04AB 03 01 00 02 FFFE")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dcltool", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--fixtures", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    sys.path.insert(0, a.fixtures)
    from classes import CLASSES  # noqa: E402

    names = dcl_decode.load_tsv(os.path.join(a.data, "name-table.tsv"))
    strings = dcl_decode.load_tsv(os.path.join(a.data, "builtin-strings.tsv"))
    strings.update(dcl_decode.load_tsv(os.path.join(a.data, "addon-strings.tsv")))
    decoder = dcl_decode.Decoder(names, strings, CLASSES)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    # The worked example: length, both checksums against zlib, and its tree.
    check(len(WORKED_EXAMPLE) == 156, "worked example is 156 bytes")
    header, roots = decoder.decode(WORKED_EXAMPLE)
    check(header["crc"] == dcl_decode.stored_crc(WORKED_EXAMPLE[4:43] + WORKED_EXAMPLE[47:123]),
          "header checksum agrees with zlib")
    check(header["fragment_crcs"] == [(0x2C5E282F, dcl_decode.stored_crc(WORKED_EXAMPLE[123:156]))],
          "fragment checksum agrees with zlib")
    check(dcl_decode.stored_crc(b"abc") == 0xCADBBE3D, "abc gives CA DB BE 3D")
    check(dcl_decode.canonical(roots[0][1]) == ['SCL revision="B" version="2007"', '  Header id="Demo"'],
          "worked example tree")

    # The same document written by the library.
    example_dcl = os.path.join(a.work, "example.dcl")
    subprocess.run([a.dcltool, "todcl", os.path.join(a.fixtures, "example.xml"), example_dcl], check=True)
    with open(example_dcl, "rb") as f:
        written = f.read()
    check(written == WORKED_EXAMPLE, "library writes the worked example byte for byte")

    # A larger document: decoded here, compared with the expected tree and with
    # the library's own reading of the file.
    small_dcl = os.path.join(a.work, "small.dcl")
    subprocess.run([a.dcltool, "todcl", os.path.join(a.fixtures, "small.xml"), small_dcl], check=True)
    with open(small_dcl, "rb") as f:
        header, roots = decoder.decode(f.read())
    mine = dcl_decode.canonical(roots[0][1])
    with open(os.path.join(a.fixtures, "small.expected"), encoding="utf-8") as f:
        expected = f.read().splitlines()
    check(mine == expected, "decoded tree equals the expected tree:\n" + "\n".join(mine))
    lib = subprocess.run([a.dcltool, "tree", small_dcl], check=True, capture_output=True, text=True).stdout.splitlines()
    lib = [" ".join(p for p in line.split(" ") if not p.startswith("xmlns")) if " xmlns" in line else line for line in lib]
    check(lib == expected, "library tree equals the expected tree:\n" + "\n".join(lib))

    # A streamed file of many fragments, as the trace output files are
    # written: the root alone first, then one fragment per element, appended
    # under the node its address names.
    trace_dcl = os.path.join(a.work, "trace.dcl")
    trace_xml = os.path.join(a.fixtures, "trace.xml")
    subprocess.run([a.dcltool, "todcl", "--fragments", trace_xml, trace_dcl], check=True)
    with open(trace_dcl, "rb") as f:
        header, roots = decoder.decode(f.read())
    check(header["fragments"] == 14 and len(roots) == 14, "trace file has 14 fragments: %d" % header["fragments"])
    check(header["addresses"][:3] == ["", "/tof:TOF", "/tof:TOF/tof:TraceSession[#0]"]
          and "/tof:TOF/tof:TraceSession[#0]/tof:Process[5]" in header["addresses"]
          and "/tof:TOF/tof:TraceSession[#0]/tof:TraceMsg[#1]/tof:TraceMsgData[#1]" in header["addresses"],
          "fragment addresses: %s" % header["addresses"])
    mine = dcl_decode.canonical(header["document"]["children"])
    from_xml = subprocess.run([a.dcltool, "tree", trace_xml], check=True, capture_output=True, text=True).stdout
    from_xml = [" ".join(p for p in line.split(" ") if not p.startswith("xmlns")) for line in from_xml.splitlines()]
    check(mine == from_xml, "decoded trace tree equals the XML tree:\n" + "\n".join(mine))
    check(len(mine) == 14, "every element of the trace is decoded once")

    for f in failures:
        print("FAILED:", f)
    print("%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
