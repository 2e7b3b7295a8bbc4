# The simulated main board's time-sync sender and its command socket. A UDP
# socket of this script first plays the module (port 13173 on the module's
# address) and decodes every datagram from the field layout of the 109-byte
# time messages; commands go to the board over its loopback command port
# and come back with the lines they printed. Then the module itself takes
# the messages: it asks for the parameters, and a shifted board time sets
# its clock. Forged syncs from the board's address, single ones, pairs that
# agree with each other and a stream of them, are held and contradicted by
# the board's own syncs and never move the clock; the board's time moved
# back is followed back.
import datetime
import os
import re
import signal
import socket
import struct
import time

PORT = 13173
COMMAND_PORT = 13180
COUNTER_HZ = 66670000.0
NOMINAL = 0x6000000


def name_of(d):
    return d[:18].rstrip(b"\0").decode()


def u32(d, at):
    return struct.unpack_from("<I", d, at)[0]


def i32(d, at):
    return struct.unpack_from("<i", d, at)[0]


class FakeModule:
    def __init__(self, t):
        self.t = t
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((t.module_address, PORT))
        self.board = (t.mainboard_address, PORT)

    def next(self, name, timeout=5.0):
        """The next datagram of that name (others are passed over)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            self.t.check(left > 0, "no %s from the board within %.0f s" % (name, timeout))
            self.sock.settimeout(left)
            try:
                data, sender = self.sock.recvfrom(2048)
            except socket.timeout:
                continue
            self.t.check(sender == self.board, "datagram from %s, not the board" % (sender,))
            self.t.check(len(data) == 109, "a datagram of %d bytes" % len(data))
            if name_of(data) == name:
                return data

    def send(self, data):
        self.sock.sendto(data, self.board)


def check_parameters(t, d, version, zone, daylight, in_use, rule):
    t.check(u32(d, 18) == 1000000, "largest deviation %d" % u32(d, 18))
    t.check(0 < u32(d, 30) <= 1024, "filter weight %d" % u32(d, 30))
    t.check((i32(d, 42), i32(d, 46), i32(d, 50), d[54]) == (zone, daylight, 2, in_use),
            "localisation %s" % ((i32(d, 42), i32(d, 46), i32(d, 50), d[54]),))
    t.check(d[55:105].split(b"\0")[0].decode() == rule and d[104] == 0, "rule %r" % d[55:105])
    t.check(u32(d, 105) == version, "parameter version %d, not %d" % (u32(d, 105), version))


def check_rates(t, d):
    nominal, low, high = i32(d, 18), i32(d, 22), i32(d, 26)
    t.check(nominal == NOMINAL and 0 < low <= nominal <= high, "rates %d %d %d" % (nominal, low, high))
    ns_factor = u32(d, 30) | u32(d, 34) << 32
    fraction_factor = u32(d, 38) | u32(d, 42) << 32
    t.check(abs(ns_factor / 2 ** 26 - 1e9 / COUNTER_HZ) < 1e-6, "counter-to-ns factor %d" % ns_factor)
    t.check(abs(fraction_factor / 2 ** 26 - 2 ** 24 / COUNTER_HZ) < 1e-6,
            "counter-to-fraction factor %d" % fraction_factor)


def check_sync(t, d, offset_s=0.0):
    """The time and the counter at which it held, against this machine's clocks."""
    low, seconds, ns, counter = u32(d, 18), u32(d, 22), u32(d, 26), u32(d, 30)
    t.check(ns < 1000000000, "nanoseconds %d" % ns)
    t.check(low >> 8 == (ns << 24) // 1000000000, "fraction %d for %d ns" % (low >> 8, ns))
    t.check(low & 0xFF == 0x0A, "quality 0x%02x" % (low & 0xFF))
    t.check(abs(seconds + ns / 1e9 - time.time() - offset_s) < 2.0, "board time %d.%09d" % (seconds, ns))
    now = int(time.monotonic_ns() * COUNTER_HZ / 1e9) & 0xFFFFFFFF
    behind = (now - counter) & 0xFFFFFFFF
    t.check(behind < COUNTER_HZ * 2, "counter %d is %d counts behind %d" % (counter, behind, now))


class Commands:
    """The board's command socket: one command, the lines it printed."""

    def __init__(self, t):
        self.t = t
        self.sock = socket.create_connection((t.mainboard_address, COMMAND_PORT), timeout=5)
        self.buffer = b""

    def run(self, line, expect):
        self.sock.sendall((line + "\n").encode())
        deadline = time.monotonic() + 5
        while expect.encode() not in self.buffer:
            left = deadline - time.monotonic()
            self.t.check(left > 0, "command %r: no %r in %r" % (line, expect, self.buffer))
            self.sock.settimeout(left)
            chunk = self.sock.recv(4096)
            self.t.check(chunk, "command socket closed")
            self.buffer += chunk
        text = self.buffer.decode()
        self.buffer = b""
        return text


def wait_for_error_text(t, pattern, what, timeout=20, meanwhile=None):
    """Waits until the module's error log holds a match of the regular
    expression, calling meanwhile() (when given) about every half second;
    returns the match."""
    next_call = [time.monotonic()]

    def found():
        if meanwhile is not None and time.monotonic() >= next_call[0]:
            meanwhile()
            next_call[0] = time.monotonic() + 0.5
        with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
            return re.search(pattern, f.read())

    return t.wait_until(found, timeout, "%s: no %r in the module's error log within %d s" % (what, pattern, timeout),
                        every=0.1)


FORGED = [0]


def forge_sync(t, year):
    """One DtmSynctime2Com from the main board's address (another port), for
    the last day of the year; each one a minute after the one before, so
    that no two of them agree."""
    FORGED[0] += 1
    forged = bytearray(109)
    forged[:18] = b"DtmSynctime2Com".ljust(18, b"\0")
    seconds = int(datetime.datetime(year, 12, 31, 12, tzinfo=datetime.timezone.utc).timestamp()) + 60 * FORGED[0]
    counter = int(time.monotonic_ns() * COUNTER_HZ / 1e9) & 0xFFFFFFFF
    struct.pack_into("<IIII", forged, 18, 0x0A, seconds, 0, counter)
    forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    forger.bind((t.mainboard_address, 0))
    forger.sendto(bytes(forged), (t.module_address, PORT))
    forger.close()


def forge_agreeing(t, since, count, gap):
    """count DtmSynctime2Com of 2099-01-01 from the main board's address, gap
    seconds apart, each naming 2099-01-01 plus the time since since, with the
    counter of the moment it is sent: they agree with each other, as a
    forger that knows the counter would make them."""
    forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    forger.bind((t.mainboard_address, 0))
    base = datetime.datetime(2099, 1, 1, tzinfo=datetime.timezone.utc).timestamp()
    for i in range(count):
        if i:
            time.sleep(gap)  # the forger's pace, not a wait for the module
        elapsed = time.monotonic() - since
        when = base + elapsed
        forged = bytearray(109)
        forged[:18] = b"DtmSynctime2Com".ljust(18, b"\0")
        ns = int((when % 1) * 1e9)
        counter = int(time.monotonic_ns() * COUNTER_HZ / 1e9) & 0xFFFFFFFF
        struct.pack_into("<IIII", forged, 18, ((ns << 24) // 1000000000) << 8 | 0x0A, int(when), ns, counter)
        forger.sendto(bytes(forged), (t.module_address, PORT))
    forger.close()


def count_errors(t, text):
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        return f.read().count(text)


def clock_steps(t):
    with open(t.path("/hosttrace/CallError.txt"), errors="replace") as f:
        return re.findall(r"clock set from [^)]*? to (\d{4}-\d\d-\d\d)", f.read())


def run(t):
    scl = os.path.join(t.tool("source"), "examples", "relay.scd")
    usage = t.start("usage", [t.tool("sim"), "--help"])
    t.check(usage.wait(10) == 0, "--help does not end with status 0")
    t.check(any("--command-port" in l for l in usage.errors), "--help does not name --command-port")

    module = FakeModule(t)
    board = t.start("mainboard-sim", [t.tool("sim"), "--scl", scl, "--run-dir", t.run_dir,
                                      "--address", t.mainboard_address, "--module-address", t.module_address,
                                      "--command-port", str(COMMAND_PORT), "--time-sync-period", "200"])
    board.expect(["time-sync sender on %s:%d" % (t.mainboard_address, PORT),
                  "commands also on %s:%d" % (t.mainboard_address, COMMAND_PORT), "running;"], timeout=30)

    # At its start the board sends the parameters and the rates, then syncs.
    check_parameters(t, module.next("DtmParameters2Com"), 1, 0, 0, 0, "")
    check_rates(t, module.next("DtmAvVals2Com"))
    check_sync(t, module.next("DtmSynctime2Com"))

    # The module's request (zeros, its version at 105) is answered.
    request = bytearray(109)
    request[:18] = b"DtmParameters2Com".ljust(18, b"\0")
    module.send(bytes(request))
    board.expect("time-sync: the module asks for the parameters (it holds version 0)", timeout=5)
    check_parameters(t, module.next("DtmParameters2Com"), 1, 0, 0, 0, "")
    check_rates(t, module.next("DtmAvVals2Com"))
    # Datagrams of another size are dropped and said once.
    module.send(b"x" * 50)
    board.expect("time-sync: dropped a datagram of 50 bytes from %s" % t.module_address, timeout=5)

    commands = Commands(t)
    text = commands.run("time zone 60 60 on CET-1CEST", "datagrams dropped")
    t.check("new parameters go out" in text and "parameters version 2 (zone 60 min, daylight saving 60 min in use)"
            in text, "the lines of the command: %r" % text)
    check_parameters(t, module.next("DtmParameters2Com"), 2, 60, 60, 1, "CET-1CEST")
    commands.run("time offset 3600000", "datagrams dropped")
    deadline = time.monotonic() + 5
    while True:  # the first sync after the command is shifted
        d = module.next("DtmSynctime2Com")
        if abs(u32(d, 22) - time.time() - 3600) < 2 or time.monotonic() > deadline:
            break
    check_sync(t, d, 3600)
    commands.run("time stop", "datagrams dropped")
    module.sock.settimeout(0.3)
    try:  # one may have been under way
        while True:
            module.sock.recvfrom(2048)
    except socket.timeout:
        pass
    module.sock.settimeout(1.0)
    try:
        data, _ = module.sock.recvfrom(2048)
        t.fail("a %s after \"time stop\"" % name_of(data))
    except socket.timeout:
        pass
    commands.run("time start", "datagrams dropped")
    check_sync(t, module.next("DtmSynctime2Com"), 3600)
    commands.run("bogus", "unknown command")
    commands.run("time offset 86400000", "datagrams dropped")
    module.sock.close()

    # The module takes the board's time: it asks for the parameters at its
    # start, and the board's time, a day ahead, sets its clock.
    host = t.start_host(extra=["--board-file", os.path.join(t.tool("source"), "examples", "host.cfg")])
    board.expect("time-sync: the module asks for the parameters (it holds version 0)", timeout=60)
    host.expect("[Base] 2nd level com startup successful.", timeout=60)
    tomorrow = (datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=1)).strftime("%Y-%m-%d")
    # The module sets its clock from the board's syncs once its time task
    # runs (a day away: when the syncs of a few periods agree), and says so.
    today = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")
    wait_for_error_text(t, r"clock set from %s [^)]* to %s" % (today, tomorrow), "the clock set a day ahead", timeout=60)

    # Forged syncs from the board's address, each far in the future: the
    # module holds each back and says so with its own clock's time, which
    # shows that none of them was taken. (It says so again once a sync of
    # the board came between: a forged one is sent until it is reported.)
    for year in (2099, 2098):
        wait_for_error_text(t, r"synchronisation to %d-12-31 [^(]*\(%s" % (year, tomorrow), "forged sync %d held" % year,
                            meanwhile=lambda: forge_sync(t, year))

    # Forged syncs that agree with each other: pairs 5 ms and 100 ms apart,
    # and a stream every 300 ms for 6 s, among the board's syncs (every 200
    # ms). Each step they open is contradicted by the board's next sync,
    # which the module says, and none is taken.
    steps = len(clock_steps(t))
    contradicted = "agrees with the clock and contradicts the step to 2099-01-01"
    since = time.monotonic()
    forge_agreeing(t, since, 2, 0.005)
    wait_for_error_text(t, contradicted, "forged pair contradicted")
    forge_agreeing(t, since, 2, 0.1)
    before = count_errors(t, contradicted)
    forge_agreeing(t, since, 20, 0.3)
    t.wait_until(lambda: count_errors(t, contradicted) >= before + 10, 10,
                 "the board's syncs did not contradict the forged stream", every=0.2)
    t.check(len(clock_steps(t)) == steps and "2099-01-01" not in clock_steps(t),
            "forged syncs moved the clock: %s" % clock_steps(t))

    # The board's own time back to now: the module follows it back within a
    # few syncs (a far time is taken when the syncs of a few periods agree), says so, and the
    # host's clock steps back with it.
    commands.run("time offset 0", "datagrams dropped")
    wait_for_error_text(t, r"clock set from %s [^)]* to %s" % (tomorrow, today), "the clock set back")
    wait_for_error_text(t, r"synchronisation to 2097-12-31 [^(]*\(%s" % today, "the clock after the step back",
                        meanwhile=lambda: forge_sync(t, 2097))
    commands.sock.close()
    t.stop_cleanly(host, signal.SIGINT, timeout=10)
    t.stop_cleanly(board, signal.SIGINT, last_line="mainboard-sim: stopped")
