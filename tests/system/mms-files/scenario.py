# COMTRADE records through the running module: the simulated main board
# serves the sample record of examples/records, the module is ready with its
# MMS server, and the kit's client lists the record directory, fetches both
# files of the record (their bytes equal the main board's files) and is
# refused a name outside the record directory. The exchange is captured on lo
# and tshark must decode it without a malformed packet or an expert warning.
import hashlib
import os
import signal
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from mmscapture import Capture, tshark, MARKED_FRAMES  # noqa: E402


def sha1(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def run(t):
    board = t.start_sample_mainboard()
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    host.expect("[Base] Module ready.", timeout=60)
    port = t.mms_port()
    records = os.path.join(t.tool("source"), "examples", "records")

    def client(name, *args):
        proc = t.start(name, [t.tool("mmsclient"), "-a", t.module_address, "-p", str(port)] + list(args))
        status = proc.wait(30)
        return status, proc.output()

    cap = Capture(t, t.module_address, port, "mms-files")
    status, listing = client("dir", "dir", "/COMTRADE/")
    t.check(status == 0, "the directory listing failed: %s" % listing)
    # mmsclient prints each entry as size, date, time and name.
    names = [line.split()[-1] for line in listing if line.split() and line.split()[-1].startswith("/COMTRADE/")]
    t.log("record directory: %s" % names)
    for extension in ("cfg", "dat"):
        remote = [n for n in names if n.lower().endswith("." + extension)]
        t.check(len(remote) == 1, "the listing has no single .%s file: %s" % (extension, listing))
        local = os.path.join(t.work, "fetched." + extension)
        status, out = client("get-" + extension, "get", remote[0], local)
        t.check(status == 0 and os.path.isfile(local), "fetching %s failed: %s" % (remote[0], out))
        t.check(sha1(local) == sha1(os.path.join(records, "rec1." + extension)),
                "%s differs from the main board's rec1.%s" % (remote[0], extension))
    status, out = client("get-outside", "get", "/COMTRADE/../etc/passwd", os.path.join(t.work, "outside"))
    t.check(status != 0 and not os.path.exists(os.path.join(t.work, "outside")),
            "a name outside the record directory was served: %s" % out)
    cap.stop("Release-Response")

    if cap.proc is None:
        t.log("no dumpcap or tshark here: the capture was not checked")
    else:
        marks = tshark(cap.file, port, "-Y", MARKED_FRAMES)
        t.check(marks.strip() == "", "tshark marks in the capture:\n" + marks)
        # tshark's info column does not name the service: take its number.
        requests = tshark(cap.file, port, "-Y", "mms", "-T", "fields", "-e", "mms.confirmedServiceRequest").split()
        for service, number in (("fileDirectory", "77"), ("fileOpen", "72"), ("fileRead", "73"), ("fileClose", "74")):
            t.check(number in requests, "tshark sees no %s in the capture" % service)

    t.stop_cleanly(host, signal.SIGINT)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
