# The HTTPS tunnel for a user: mainboard-sim starts its own web server (a
# certificate made for the run) and the relay of the tunnel's connections;
# a real HTTPS client on the module's HTTPS port (443, moved to 10443 by the
# host) gets the simulated main board's page, the TLS session ending at the
# board's server (its certificate's name). curl when it is installed, and
# Python's own TLS client, each for "/" and for a page that is not there.
import shutil
import socket
import ssl
import subprocess


def https_port(t):
    for line in t.host.output():
        if line.startswith("host: port 443 of ") and " is moved to " in line:
            return int(line.rsplit(" ", 1)[1])
    return 443


def python_get(address, port, path):
    """Status line, certificate subject and body of one GET, TLS without
    verification (the board's certificate is its own)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    with socket.create_connection((address, port), timeout=10) as raw:
        with context.wrap_socket(raw) as tls:
            tls.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (path, address)).encode())
            data = b""
            while True:
                chunk = tls.recv(65536)
                if not chunk:
                    break
                data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.split(b"\r\n", 1)[0].decode(), body.decode()


def run(t):
    board, host = t.start_sample_module()
    board.expect_anywhere("HTTPS tunnel: the module's connections go to %s:" % t.mainboard_address, timeout=10)
    port = https_port(t)
    url = "https://%s:%d/" % (t.module_address, port)

    if shutil.which("curl") is not None:
        result = subprocess.run(["curl", "-k", "-sS", "-v", "--max-time", "10", url],
                                capture_output=True, text=True, timeout=20)
        t.check(result.returncode == 0, "curl %s failed (%d): %s" % (url, result.returncode, result.stderr))
        t.check("DARU simulated main board" in result.stdout and "IED PR1" in result.stdout,
                "curl got another page: %r" % result.stdout)
        t.check("CN=mainboard-sim" in result.stderr, "the TLS session does not end at the board's server:\n%s"
                % result.stderr)
        missing = subprocess.run(["curl", "-k", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "10",
                                  url + "nothing-here"], capture_output=True, text=True, timeout=20)
        t.check(missing.stdout == "404", "a missing page answered %r" % missing.stdout)
        t.log("curl -k %s: the board's page" % url)
    else:
        t.log("no curl on this machine: Python's TLS client alone")

    status, body = python_get(t.module_address, port, "/")
    t.check(status == "HTTP/1.1 200 OK" and "DARU simulated main board" in body, "GET / answered %r" % status)
    status, _ = python_get(t.module_address, port, "/nothing-here")
    t.check(status.startswith("HTTP/1.1 404"), "GET /nothing-here answered %r" % status)
