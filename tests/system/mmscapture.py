# Captures of the module's MMS exchanges for the scenarios: dumpcap on lo,
# tshark to decode what it wrote.
import os
import shutil
import signal
import socket
import subprocess
import time


class Capture:
    """dumpcap on lo for the module's MMS port. It counts as capturing once
    a datagram to the discard port of the module's address (also in the
    filter) has reached the file."""

    def __init__(self, t, address, port, name):
        self.t = t
        self.file = os.path.join(t.work, name + ".pcapng")
        self.proc = None
        if shutil.which("dumpcap") is None or shutil.which("tshark") is None:
            return
        self.proc = t.start("dumpcap", ["dumpcap", "-q", "-i", "lo", "-f",
                                        "host %s and (tcp port %d or udp port 9)" % (address, port),
                                        "-w", self.file])
        deadline = time.monotonic() + 10
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
            while self.packets() == 0:
                t.check(time.monotonic() < deadline and self.proc.running(), "dumpcap did not start capturing")
                probe.sendto(b"capturing?", (address, 9))
                time.sleep(0.05)

    def summary(self):
        if not os.path.isfile(self.file):
            return []
        return subprocess.run(["tshark", "-r", self.file], capture_output=True, text=True,
                              timeout=30).stdout.splitlines()

    def packets(self):
        return len(self.summary())

    def stop(self, last):
        """Stops once the capture holds a packet whose summary has last:
        dumpcap hands packets to its file in blocks, and a block not yet
        handed over when it stops is lost."""
        if self.proc is None:
            return
        deadline = time.monotonic() + 10
        while not any(last in line for line in self.summary()):
            self.t.check(time.monotonic() < deadline, "the capture never got a packet with %r" % last)
            time.sleep(0.1)
        self.proc.stop(signal.SIGINT, 10)


# The display filter of the frames a capture must not hold: malformed PDUs
# and expert marks from warning up. TCP's own analysis is left out: a
# retransmission, duplicate ACK or D-SACK on a loaded machine's loopback is the
# machine's, and the first transmission carries the same PDUs.
MARKED_FRAMES = "_ws.malformed || (_ws.expert.severity >= warning && !tcp.analysis.flags && !tcp.options.sack.dsack)"


def tshark(pcap, port, *args):
    return subprocess.run(["tshark", "-r", pcap, "-d", "tcp.port==%d,tpkt" % port] + list(args),
                          capture_output=True, text=True, timeout=60).stdout
