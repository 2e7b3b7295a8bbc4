#!/usr/bin/env python3
"""Builds the IEC8ParDB file of the sample relay with iec8build and checks it
with the independent dumper: the checksum holds, every section is listed, the
objects of the sample are there, and a file with one byte flipped is refused."""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--iec8build", required=True)
    ap.add_argument("--scl", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--arrays-scl", help="an SCL whose H1MEAS/MHAI1.HA has an SDO har of count 3 (port E)")
    args = ap.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    subprocess.run([args.iec8build, "--run", args.work, "--compkey", "0x1234", args.scl], check=True,
                   stdout=subprocess.DEVNULL)
    path = os.path.join(args.work, "main/hd/cfg/IEC8ParDB_J.bin")
    dumper = [sys.executable, os.path.join(HERE, "iec8pardb_dump.py")]
    out = subprocess.run(dumper + ["--records", path], check=True, capture_output=True, text=True).stdout
    print(out)
    expected = [
        "CRC-32", "ok, version V01.00.018, edition 2, CompKey 0x1234, MaxDynamicAssociation 4, MaxNumberOfReports 5",
        "LD PR1PROT listed=1", "LD PR1MEAS listed=1", "LD BAY2CTRL listed=0",
        "LNInst PR1PROT/XCBR1 type", "LNInst /LD001_LLN0_BR_brcbEv02 type 486",
        "DataSet PR1PROT/LLN0$DS_Meas: PR1MEAS/MMXU1$MX$TotW, PR1MEAS/MMXU1$MX$A$phsA",
        "Rcb PR1PROT/LLN0$BR$brcbEv01 kind=1 rptID=PR1/Events datSet=LLN0$DS_Events optFlds=7b80 trgOps=0x64",
        "Rcb PR1PROT/LLN0$RP$urcbMx03 kind=2 rptID=PR1/Meas datSet=LLN0$DS_Meas optFlds=4400 trgOps=0x48",
        "LogControl PR1PROT/LLN0$LG$lcbEv logRef=PR1PROT/LLN0$Events trgOps=0x60",
        "GoCb PR1PROT/LLN0$GO$gcbTrip goID=PR1_TRIP datSet=PR1PROT/LLN0$DS_Trip appID=0x3001 mac=01-0C-CD-01-00-01 "
        "subscription=0",
        "GoCb BAY2CTRL/LLN0$GO$gcbPos goID=BAY2_POS", "subscription=1",
        # The sample's smvA: refresh-time, sample-rate and security set (0xA8).
        "SvCb PR1MEAS/LLN0$MS$smvA svID=PR1MEAS/smvA datSet=PR1MEAS/LLN0$DS_Smv confRev=3 smpRate=4800 noASDU=2 "
        "optFlds=0xa8 smpMod=1 appID=0x4001 priority=5 vid=7 mac=01-0C-CD-04-00-01",
    ]
    for name in ["LD", "LNInst", "LNType", "RtRef", "DataSet", "Rcb", "Log", "LogControl", "GoCb",
                 "DttMappingEntry", "DttElementInfo", "HashNode", "MmsMappingData", "MmsMappingEntry",
                 "MmsReportEntry", "ExtRef", "Sgcb", "Path", "String"]:
        expected.append("section %-16s" % name)
    missing = [e for e in expected if e not in out]
    if missing:
        print("missing in the dump:", missing)
        return 1
    # Trigger options of the attributes reach the runtime references.
    if "trgOps=0x02" not in out or "trgOps=0x04" not in out or "trgOps=0x0a" not in out:
        print("runtime references without the attributes' trigger options")
        return 1
    with open(path, "rb") as f:
        data = bytearray(f.read())
    data[len(data) // 2] ^= 0x40
    bad = os.path.join(args.work, "flipped.bin")
    with open(bad, "wb") as f:
        f.write(data)
    r = subprocess.run(dumper + [bad], capture_output=True, text=True)
    if r.returncode != 1 or "checksum" not in r.stdout:
        print("a flipped byte was not refused:", r.stdout)
        return 1
    if args.arrays_scl and check_arrays(args, dumper) != 0:
        return 1
    print("ok")
    return 0


def check_arrays(args, dumper):
    """Each element of the SDO array har gets its own MX entry, under the
    data object's path followed by one combined element (har, index): three
    paths with the same name id and three different index ids, each entry
    over the same elements (the array's element type) of the same variable."""
    work = os.path.join(args.work, "arrays")
    os.makedirs(work)
    subprocess.run([args.iec8build, "--run", work, args.arrays_scl], check=True, stdout=subprocess.DEVNULL)
    path = os.path.join(work, "main/hd/cfg/IEC8ParDB_E.bin")
    out = subprocess.run(dumper + ["--records", path], check=True, capture_output=True, text=True).stdout
    print(out)
    harmonics = []
    for line in out.splitlines():
        words = line.split()
        if words[0] != "Mapping" or words[2] != "fc=MX" or words[3] != "H1MEAS/MHAI1":
            continue
        last = words[1].rsplit("/", 1)[-1].split(":")[-1]
        if last.startswith("("):
            harmonics.append((words[1].rsplit("(", 1)[0], last[1:-1].split(","), words[5]))
    if len(harmonics) != 3 or len({h[0] for h in harmonics}) != 1 or len({h[2] for h in harmonics}) != 1:
        print("not one MX entry per element of har:", harmonics)
        return 1
    if any(len(h[1]) != 2 for h in harmonics) or len({h[1][0] for h in harmonics}) != 1 or \
            len({h[1][1] for h in harmonics}) != 3:
        print("the elements' paths do not end in (har, index):", harmonics)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
