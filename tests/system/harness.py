#!/usr/bin/env python3
"""Runs one multi-process scenario: daru-host with the module, and peers.

    harness.py SCENARIO_DIR --daru-host PATH --module PATH --work DIR
               --module-address A --mainboard-address B [--timeout S]
               [--tool NAME=PATH]... [--have PIECE]...

A scenario is a folder with
  scenario.py   the script: run(t) drives the processes through t (a Scenario)
  expected.txt  the expected console lines of the module, in order (a line
                matches when it contains the text; '#' starts a comment)

The scenario passes when run(t) returns without raising. Every process the
harness started is ended before it leaves (SIGKILL after a grace period), and
the whole scenario is bounded by --timeout. Exit status: 0 pass, 1 fail.
"""
import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

# Texts that the sanitizers print when they find a fault in a process.
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "ERROR: UndefinedBehaviorSanitizer")


class ScenarioFailed(Exception):
    pass


class Process:
    """A child process whose standard output is collected line by line."""

    def __init__(self, name, argv, cwd=None, env=None, stdin=True):
        self.name = name
        self.argv = argv
        self.lines = []          # standard output, line ends stripped
        self.errors = []         # standard error
        self._cond = threading.Condition()
        self._cursor = 0         # where the next ordered expectation starts
        self.proc = subprocess.Popen(
            argv, cwd=cwd, env=env,
            stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True)
        self._readers = [
            threading.Thread(target=self._read, args=(self.proc.stdout, self.lines), daemon=True),
            threading.Thread(target=self._read, args=(self.proc.stderr, self.errors), daemon=True)]
        for r in self._readers:
            r.start()

    @property
    def pid(self):
        return self.proc.pid

    def _read(self, stream, into):
        for raw in iter(stream.readline, b""):
            text = raw.decode("utf-8", "replace").rstrip("\r\n").rstrip("\r")
            with self._cond:
                into.append(text)
                self._cond.notify_all()
        with self._cond:
            self._cond.notify_all()

    def send(self, line):
        """Writes one line to the process's standard input."""
        if self.proc.stdin is None:
            raise ScenarioFailed("%s: no standard input" % self.name)
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError) as e:
            raise ScenarioFailed("%s: cannot write '%s': %s" % (self.name, line, e))

    def expect(self, texts, timeout):
        """Waits until each text appears in a line of standard output, in this
        order and after the previous expectation's line. Returns the lines."""
        if isinstance(texts, str):
            texts = [texts]
        deadline = time.monotonic() + timeout
        found = []
        with self._cond:
            for text in texts:
                while True:
                    hit = next((i for i in range(self._cursor, len(self.lines))
                                if text in self.lines[i]), None)
                    if hit is not None:
                        self._cursor = hit + 1
                        found.append(self.lines[hit])
                        break
                    left = deadline - time.monotonic()
                    if left <= 0 or (self.proc.poll() is not None and not self._reading()):
                        why = "ended with status %s" % self.proc.returncode \
                            if self.proc.poll() is not None else "timed out after %.1f s" % timeout
                        raise ScenarioFailed("%s: %s waiting for '%s'%s" % (
                            self.name, why, text,
                            " (after '%s')" % found[-1] if found else ""))
                    self._cond.wait(min(left, 0.1))
        return found

    def expect_anywhere(self, text, timeout):
        """Waits until text appears in any line of standard output so far, in
        whatever order against the other lines (for lines of tasks that run
        beside the start). The cursor of expect does not move."""
        cursor = self._cursor
        with self._cond:
            self._cursor = 0
        try:
            return self.expect(text, timeout)
        finally:
            with self._cond:
                self._cursor = cursor

    def try_expect(self, texts, timeout):
        """As expect, but answers None when the time runs out (the next
        expectation then starts where this one did). A process that ended
        still fails."""
        cursor = self._cursor
        try:
            return self.expect(texts, timeout)
        except ScenarioFailed:
            if not self.running():
                raise
            with self._cond:
                self._cursor = cursor
            return None

    def _reading(self):
        return any(r.is_alive() for r in self._readers)

    def output(self):
        with self._cond:
            return list(self.lines)

    def running(self):
        return self.proc.poll() is None

    def stop(self, signo=signal.SIGINT, timeout=5.0):
        """Sends the signal and waits for the end; returns the exit status."""
        if self.running():
            os.kill(self.proc.pid, signo)
        return self.wait(timeout, "after " + signal.Signals(signo).name)

    def wait(self, timeout=5.0, why=""):
        """Waits for the end; returns the exit status (negative: the signal)."""
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailed("%s: still running %.1f s %s" % (self.name, timeout, why))
        for r in self._readers:
            r.join(2.0)
        return status

    def kill(self):
        if self.running():
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        if self.proc.stdin is not None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass

    def sanitizer_report(self):
        with self._cond:
            return [l for l in self.errors + self.lines if any(m in l for m in SANITIZER_MARKS)]

    def thread_names(self):
        """Names of the process's Linux threads (/proc/<pid>/task/*/comm)."""
        names = []
        base = "/proc/%d/task" % self.proc.pid
        for tid in sorted(os.listdir(base)):
            try:
                with open(os.path.join(base, tid, "comm")) as f:
                    names.append(f.read().strip())
            except OSError:
                pass  # the thread ended meanwhile
        return names


class Scenario:
    """What a scenario script sees: its settings and the processes it starts."""

    def __init__(self, args, folder):
        self.folder = folder
        self.name = os.path.basename(os.path.normpath(folder))
        self.daru_host = args.daru_host
        self.module = args.module
        self.module_address = args.module_address
        self.mainboard_address = args.mainboard_address
        self.work = os.path.abspath(args.work)
        self.run_dir = os.path.join(self.work, "run")
        self.tools = dict(t.split("=", 1) for t in args.tool)
        self.pieces = set(args.have)
        self.processes = []
        self.host = None

    # ---- settings ---------------------------------------------------------

    def tool(self, name):
        if name not in self.tools:
            raise ScenarioFailed("tool '%s' was not given to the harness" % name)
        return self.tools[name]

    def have(self, piece):
        """True when that piece of the module is built into it."""
        return piece in self.pieces

    def expected(self, name="expected.txt"):
        """The expected console lines of that file of the scenario, in order."""
        path = os.path.join(self.folder, name)
        with open(path) as f:
            return [l.rstrip("\n") for l in f if l.strip() and not l.lstrip().startswith("#")]

    def path(self, module_path):
        """The file below the run directory that a module path names."""
        return os.path.join(self.run_dir, module_path.lstrip("/"))

    def wait_until(self, condition, timeout, what, every=0.05):
        """Asks condition() about every `every` seconds until it answers
        something true, and returns that; fails the scenario with `what`
        (a text, or a function that makes it) when timeout seconds pass."""
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() >= deadline:
                raise ScenarioFailed(what() if callable(what) else what)
            time.sleep(every)

    def wait_reported(self, error_id, timeout):
        """Waits until the module's error report file holds a report of error_id."""
        path = self.path("/hosttrace/CallError.txt")

        def reported():
            if not os.path.isfile(path):
                return False
            with open(path, errors="replace") as f:
                return "ErrID[%d]" % error_id in f.read()

        self.wait_until(reported, timeout, "no report of error %d in %s after %.0f s" % (error_id, path, timeout))

    def console_command(self, host, line, answer):
        """Sends a console command to daru-host until the module takes it (the
        console task clears the command word after each answer, so one
        written in between is lost) and waits for its answer."""
        def taken():
            host.send(line)
            return host.try_expect(answer, timeout=2) is not None

        self.wait_until(taken, 20, "'%s' not answered with '%s'" % (line, answer), every=0)

    def check_console_copy_ended(self, host):
        """Traces the module's health through its console (rtp 4) and checks
        that none of it reaches the start-up copy "/tffs0/ramdisk/console.txt"
        any more."""
        console = self.path("/tffs0/ramdisk/console.txt")
        size = os.path.getsize(console)
        self.console_command(host, "rtp 4", "[Base] module health")
        host.expect_anywhere("RtpConsole---TRACE--- : MAXSTATES: 29", timeout=10)
        with open(console, errors="replace") as f:
            copy = f.read()
        self.check(os.path.getsize(console) == size and "[RtpConsole" not in copy,
                   "console.txt grew after the start ended: %d bytes, then %d" % (size, os.path.getsize(console)))

    # ---- processes --------------------------------------------------------

    def start_host(self, options=(), extra=()):
        """Starts daru-host with the module in the (fresh) run directory."""
        argv = [self.daru_host, "--module", self.module, "--run-dir", self.run_dir,
                "--module-address", self.module_address,
                "--mainboard-address", self.mainboard_address]
        for option in options:
            argv += ["--option", option]
        argv += list(extra)
        # In a sanitizer build daru-host looks for leaks of the whole run
        # before it leaves; a leak fails the scenario like any report.
        env = dict(os.environ, DARU_LEAK_CHECK="1")
        self.host = Process("daru-host", argv, cwd=self.work, env=env)
        self.processes.append(self.host)
        return self.host

    def start_startup_server(self, extra=()):
        """Starts the main board's start-up server (UDP 5656 on the main
        board's address) and waits until it listens."""
        server = self.start("startup-server", [self.tool("startup"), "--address", self.mainboard_address,
                                               "--module-address", self.module_address] + list(extra))
        server.expect("listening on %s:5656" % self.mainboard_address, timeout=10)
        return server

    def start_sample_mainboard(self, extra=()):
        """Starts mainboard-sim (tools sim and source) with the sample device
        examples/relay.scd and waits until it has published its files and
        serves; returns it."""
        source = self.tool("source")
        board = self.start("mainboard-sim", [self.tool("sim"), "--scl", os.path.join(source, "examples", "relay.scd"),
                                             "--run-dir", self.run_dir, "--address", self.mainboard_address,
                                             "--module-address", self.module_address,
                                             "--records", os.path.join(source, "examples", "records")]
                           + list(extra))
        board.expect("running;", timeout=30)
        return board

    def start_sample_module(self, port_move="always", ready_timeout=60):
        """Starts the sample main board, then daru-host with the module on
        it (examples/host.cfg, --port-move port_move), waits for the module's
        console lines of expected.txt and returns (board, host)."""
        board = self.start_sample_mainboard()
        host = self.start_host(extra=["--board-file", os.path.join(self.tool("source"), "examples", "host.cfg"),
                                      "--port-move", port_move])
        host.expect(self.expected(), timeout=ready_timeout)
        return board, host

    def start_sample_mms(self, port_move="always"):
        """For the scenarios of the MMS server: None, said in the log, when
        the module carries none; else start_sample_module's (board, host)
        once the module has completed its first general interrogation."""
        if not self.have("mms"):
            self.log("the MMS server is not built into the module: nothing to run")
            return None
        board, host = self.start_sample_module(port_move)
        host.expect_anywhere("IEC8 First GI completed", timeout=60)
        return board, host

    def run_probe(self, *command, timeout=40, may_fail=False):
        """Runs daru-mms-probe (tool probe) with command against the
        module's MMS server until it ends; fails unless its status is 0 (or
        may_fail), and returns its lines."""
        p = self.start("probe " + command[0], [self.tool("probe"), "-a", self.module_address,
                                               "-p", str(self.mms_port())] + list(command))
        status = p.wait(timeout)
        lines = p.output()
        self.check(may_fail or status == 0, "probe %s failed: %s" % (" ".join(command), lines[-1] if lines else "no output"))
        return lines

    def mms_port(self):
        """The TCP port of the module's MMS server: 102, or where the host
        moved it (its console says so)."""
        if self.host is not None:
            for line in self.host.output():
                if line.startswith("host: port 102 of ") and " is moved to " in line:
                    return int(line.rsplit(" ", 1)[1])
        return 102

    def start(self, name, argv, cwd=None):
        proc = Process(name, argv, cwd=cwd or self.work)
        self.processes.append(proc)
        return proc

    def stop_cleanly(self, proc, signo, timeout=5.0, last_line=None):
        """Stops proc with signo and checks a clean end: status 0 in time."""
        begun = time.monotonic()
        status = proc.stop(signo, timeout)
        took = time.monotonic() - begun
        if status != 0:
            raise ScenarioFailed("%s ended with status %d after %s" % (
                proc.name, status, signal.Signals(signo).name))
        if last_line is not None:
            proc.expect(last_line, 1.0)
        self.log("%s ended cleanly after %s in %.2f s" % (proc.name, signal.Signals(signo).name, took))

    def wait_clean_exit(self, proc, timeout=5.0, last_line=None):
        """Waits for proc to end by itself with status 0."""
        status = proc.wait(timeout, "after it was told to end")
        if status != 0:
            raise ScenarioFailed("%s ended with status %d" % (proc.name, status))
        if last_line is not None:
            proc.expect(last_line, 1.0)

    def log(self, text):
        print("[%s] %s" % (self.name, text), flush=True)

    def fail(self, text):
        raise ScenarioFailed(text)

    def check(self, condition, text):
        if not condition:
            raise ScenarioFailed(text)

    def finish(self):
        for proc in self.processes:
            proc.kill()


def load_script(folder):
    path = os.path.join(folder, "scenario.py")
    loader_info = importlib.util.spec_from_file_location("scenario", path)
    script = importlib.util.module_from_spec(loader_info)
    loader_info.loader.exec_module(script)
    if not hasattr(script, "run"):
        raise ScenarioFailed("%s has no run(t)" % path)
    return script


def show_tail(proc, count=40):
    lines = proc.output()
    print("---- %s (pid %d) standard output, last %d of %d lines" % (
        proc.name, proc.pid, min(count, len(lines)), len(lines)))
    for l in lines[-count:]:
        print("  | " + l)
    if proc.errors:
        print("---- %s standard error, last %d lines" % (proc.name, min(count, len(proc.errors))))
        for l in proc.errors[-count:]:
            print("  ! " + l)


def main(argv):
    parser = argparse.ArgumentParser(description="runs one multi-process scenario")
    parser.add_argument("scenario")
    parser.add_argument("--daru-host", required=True)
    parser.add_argument("--module", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--module-address", required=True)
    parser.add_argument("--mainboard-address", required=True)
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--tool", action="append", default=[])
    parser.add_argument("--have", action="append", default=[],
                        help="a piece of the module that is built (e.g. modbase)")
    args = parser.parse_args(argv)

    folder = os.path.abspath(args.scenario)
    t = Scenario(args, folder)
    shutil.rmtree(t.work, ignore_errors=True)
    os.makedirs(t.run_dir)

    # The whole scenario is bounded: past the time-out every child is killed,
    # which ends any wait of the script with a failure.
    expired = threading.Event()

    def on_timeout():
        expired.set()
        t.finish()
    watchdog = threading.Timer(args.timeout, on_timeout)
    watchdog.daemon = True
    watchdog.start()

    # Its children run in sessions of their own, so a signal that ends the
    # harness (ctest's time-out, a Ctrl-C) would leave them holding the
    # scenario's addresses: it ends the scenario, and with it every child.
    def on_signal(signo, _frame):
        raise ScenarioFailed("ended by signal %d" % signo)
    for signo in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signo, on_signal)

    failure = None
    try:
        load_script(folder).run(t)
    except ScenarioFailed as e:
        failure = str(e)
    except Exception as e:  # a fault of the script itself also fails the scenario
        failure = "%s: %s" % (type(e).__name__, e)
    finally:
        watchdog.cancel()
        t.finish()
    if expired.is_set():
        failure = "scenario exceeded %.0f s%s" % (args.timeout, ": " + failure if failure else "")
    if failure is None:
        for proc in t.processes:
            marks = proc.sanitizer_report()
            if marks:
                failure = "%s: sanitizer report: %s" % (proc.name, marks[0])
                break
    if failure is not None:
        print("[%s] FAILED: %s" % (t.name, failure), flush=True)
        for proc in t.processes:
            show_tail(proc)
        return 1
    print("[%s] passed" % t.name, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
