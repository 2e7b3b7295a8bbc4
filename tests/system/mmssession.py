# One association of `mmsclient session` (the kit's MMS client) for the
# scenarios: commands one a line, each ended by "done <command>"; the lines
# a command printed, with the reports that came meanwhile.
import re
import time

# LastApplError {CntrlObj, Error, Origin, ctlNum, AddCause} as mmsclient prints it.
LAST_APPL_ERROR = re.compile(r'report \(variables\): \{"([^"]+)", (\d+), \{[^}]*\}, (\d+), (\d+)\}')


class Client:
    """One association of `mmsclient session` (tool mmsclient) with the
    module's MMS server."""

    def __init__(self, t, name):
        self.t = t
        self.proc = t.start(name, [t.tool("mmsclient"), "-a", t.module_address, "-p", str(t.mms_port()),
                                   "session"])

    def run(self, command, timeout=15):
        start = len(self.proc.output())
        self.proc.send(command)
        self.proc.expect("done " + command.split()[0], timeout=timeout)
        lines = self.proc.output()[start:]
        self.t.log("%s: %s -> %s" % (self.proc.name, command, " | ".join(lines)))
        return lines

    def ok(self, command, why):
        lines = self.run(command)
        self.t.check(any(l.endswith(": ok") for l in lines), why + ": " + " | ".join(lines))
        return lines

    def failed(self, command, why):
        """The write or read fails with a data access error; returns it."""
        lines = self.run(command)
        for line in lines:
            m = re.search(r": data access error (\d+)$", line)
            if m:
                return int(m.group(1))
        self.t.fail(why + " (not refused): " + " | ".join(lines))

    def refused(self, command, add_cause, why):
        """The write fails with object-access-denied and LastApplError names
        the control with the AddCause; returns its Error."""
        lines = self.run(command)
        self.t.check(any("data access error 3" in l for l in lines), why + " (not refused): " + " | ".join(lines))
        errors = [LAST_APPL_ERROR.search(l) for l in lines]
        errors = [e for e in errors if e]
        self.t.check(errors, why + ": no LastApplError: " + " | ".join(lines))
        self.t.check(int(errors[-1].group(4)) == add_cause,
                     "%s: AddCause %s, not %d" % (why, errors[-1].group(4), add_cause))
        return int(errors[-1].group(2))

    def reports(self, ms):
        return [l for l in self.run("wait %d" % ms) if l.startswith("report ")]

    def read(self, reference):
        for line in self.run("read " + reference):
            if line.startswith(reference + " = "):
                return line[len(reference) + 3:]
        return None

    def read_until(self, reference, value, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            got = self.read(reference)
            if got == value or time.monotonic() > deadline:
                return got
            self.run("wait 200")
