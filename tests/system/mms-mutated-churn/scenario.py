# Association churn with mutated frames: eight churners connect, associate
# with the CR and Initiate of a clean client stream (a tenth of them with a
# mutated Initiate), send one to six mutated TPKTs of clean client streams
# (bits flipped, bytes set, cut, inserted; mostly with a consistent TPKT
# length) and end by a close or a reset. Every association has its cyclic
# session timer, so associations end while the tick task walks the timers.
# The module stays up without a sanitizer report, and four associations are
# to be had afterwards. MUT_FRAMES sets the number of mutated frames (5000;
# 100000 for a long run).
import glob
import os
import random
import signal
import socket
import struct
import threading
import time

TOTAL = int(os.environ.get("MUT_FRAMES", "5000"))
CHURNERS = 8


def tpkts(data):
    out, i = [], 0
    while i + 4 <= len(data):
        n = data[i + 2] << 8 | data[i + 3]
        if n < 4:
            break
        out.append(data[i:i + n])
        i += n
    return out


def mutate(rng, frame):
    b = bytearray(frame)
    for _ in range(rng.randint(1, 4)):
        k = rng.randrange(5)
        if k == 0 and b:
            b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
        elif k == 1 and b:
            b[rng.randrange(len(b))] = rng.randrange(256)
        elif k == 2 and len(b) > 8:
            del b[rng.randrange(4, len(b)):]
        elif k == 3:
            at = rng.randrange(4, len(b) + 1)
            b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
        elif k == 4 and len(b) > 7:
            b[rng.randrange(7, len(b))] = rng.choice([0x00, 0x7f, 0x80, 0x81, 0x82, 0xff])
    if rng.random() < 0.9 and len(b) >= 4:
        struct.pack_into(">H", b, 2, len(b) & 0xffff)
    return bytes(b)


def run(t):
    board, host = t.start_sample_module()
    port = t.mms_port()
    corpus = os.path.join(t.tool("source"), "mmskit", "iso", "tests", "fuzz", "corpus", "tpkt_stream")
    streams = [tpkts(open(f, "rb").read()) for f in sorted(glob.glob(os.path.join(corpus, "*_client")))]
    clean = tpkts(open(os.path.join(corpus, "identify_release_client"), "rb").read())
    cr, initiate = clean[0], clean[1]
    frames = [f for s in streams for f in s]
    lock = threading.Lock()
    counts = {"frames": 0, "sessions": 0, "associated": 0, "refused": 0}
    done = threading.Event()

    def churner(seed):
        rng = random.Random(seed)
        while not done.is_set():
            try:
                s = socket.create_connection((t.module_address, port), timeout=2)
            except OSError:
                with lock:
                    counts["refused"] += 1
                done.wait(0.005)
                continue
            try:
                s.settimeout(1.0)
                s.sendall(cr)
                cc = s.recv(4096)
                if len(cc) < 6 or cc[5] != 0xd0:
                    with lock:
                        counts["refused"] += 1
                    continue
                sent = 0
                if rng.random() < 0.1:
                    s.sendall(mutate(rng, initiate))
                    sent += 1
                else:
                    s.sendall(initiate)
                    if s.recv(4096):
                        with lock:
                            counts["associated"] += 1
                s.setblocking(False)
                for _ in range(rng.randint(1, 6)):
                    s.sendall(mutate(rng, rng.choice(frames)))
                    sent += 1
                    try:
                        s.recv(65536)
                    except OSError:
                        pass
                with lock:
                    counts["frames"] += sent
                    counts["sessions"] += 1
                    if counts["frames"] >= TOTAL:
                        done.set()
                if rng.random() < 0.3:
                    s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            except OSError:
                pass
            finally:
                s.close()

    threads = [threading.Thread(target=churner, args=(i,)) for i in range(CHURNERS)]
    start = time.time()
    for th in threads:
        th.start()
    while not done.wait(10):
        t.check(host.proc.poll() is None, "daru-host ended during the churn")
        with lock:
            t.log("after %.0f s: %s" % (time.time() - start, dict(counts)))
    for th in threads:
        th.join()
    t.log("%d mutated frames in %d sessions (%d associated, %d connects refused) in %.0f s" %
          (counts["frames"], counts["sessions"], counts["associated"], counts["refused"], time.time() - start))
    lines = t.run_probe("fifth")
    t.check("four associated" in lines, "after the churn: %s" % lines)
    t.stop_cleanly(host, signal.SIGINT, timeout=30)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
