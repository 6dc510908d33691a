#!/usr/bin/python3
"""Test servers of the remote store tests, on 127.0.0.1 only, with a bounded life.

    servers.py start STATE_DIR LIFE_SECONDS   starts the supervisor in the background and returns
                                              once every server answers (CTest fixture set-up)
    servers.py stop STATE_DIR                 stops it (CTest fixture clean-up)

The supervisor runs, each in a process of its own so that it can really be killed:
  ftp        pyftpdlib: account "vyx"/"s3cret" (read and write), "reader"/"r3ad" (read only) and
             "full"/"f8ll" (a disk that is full after 64 KB), each in a root folder of its own
  dav        a small WebDAV server (PUT, GET with ranges, HEAD, PROPFIND depth 0/1, MKCOL, MOVE,
             DELETE, Basic authentication "vyx"/"s3cret") over plain HTTP
  davs       the same over TLS with a certificate for 127.0.0.1 and localhost, issued by the
             test root (STATE_DIR/root.der, which the tests add to the prefix's root store)
  davwrong   the same with a certificate of the test root for another name
  davself    the same with a self-signed certificate that no store trusts
Its control port (HTTP, GET only) takes:
  /kill/NAME/AFTER    the server NAME exits by itself once AFTER more bytes of file data have
                      passed through it (0: at once), as a server that dies mid-transfer
  /kill/NAME/AFTER/again   the same, and the server is started again half a second after it died
  /start/NAME         starts NAME again on the same port (after a kill)
  /status             "ok"
STATE_DIR/servers.ini names every port, the folders and the certificates, for the tests.
"""
import http.server
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request
from email.utils import formatdate

HOST = "127.0.0.1"
USER, PASSWORD = "vyx", "s3cret"
FULL_QUOTA = 64 * 1024


def free_port():
    s = socket.socket()
    s.bind((HOST, 0))
    port = s.getsockname()[1]
    s.close()
    return port


# ---- Fault knob shared by the servers: die after so many bytes of file data -------------------

class Fuse:
    def __init__(self, state, name):
        self.path = os.path.join(state, "fuse-" + name)

    def burn(self, n):
        try:
            with open(self.path) as f:
                left = int(f.read().strip() or "-1")
        except (OSError, ValueError):
            return
        if left < 0:
            return
        left -= n
        if left <= 0:
            os.remove(self.path)
            os._exit(3)  # gone, mid-transfer, without a word
        with open(self.path, "w") as f:
            f.write(str(left))


# ---- FTP -------------------------------------------------------------------------------------

def run_ftp(state, port):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    from pyftpdlib.filesystems import AbstractedFS

    fuse = Fuse(state, "ftp")
    roots = {u: os.path.join(state, "ftp", u) for u in ("vyx", "reader", "full")}
    for r in roots.values():
        os.makedirs(r, exist_ok=True)
    auth = DummyAuthorizer()
    auth.add_user("vyx", "s3cret", roots["vyx"], perm="elradfmwMT")
    auth.add_user("reader", "r3ad", roots["reader"], perm="elr")
    auth.add_user("full", "f8ll", roots["full"], perm="elradfmwMT")

    def used(root):
        total = 0
        for base, _, files in os.walk(root):
            for n in files:
                try:
                    total += os.path.getsize(os.path.join(base, n))
                except OSError:
                    pass
        return total

    class FusedFile:
        """A file of the server whose bytes burn the fuse; on the full account, writes past the
        quota fail as a full disk does."""

        def __init__(self, f, quota_root):
            self.f, self.quota_root = f, quota_root

        def write(self, data):
            if self.quota_root and used(self.quota_root) + len(data) > FULL_QUOTA:
                raise OSError(28, "No space left on device")
            fuse.burn(len(data))
            return self.f.write(data)

        def read(self, *args):
            data = self.f.read(*args)
            fuse.burn(len(data))
            return data

        def __getattr__(self, name):
            return getattr(self.f, name)

    class FS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            full = os.path.realpath(self.root) == os.path.realpath(roots["full"])
            return FusedFile(f, self.root if full and ("w" in mode or "a" in mode) else None)

    class Handler(FTPHandler):
        pass

    Handler.use_sendfile = False  # every byte through send(), where the fuse burns
    Handler.authorizer = auth
    Handler.abstracted_fs = FS
    Handler.passive_ports = None
    Handler.masquerade_address = None
    Handler.permit_foreign_addresses = False
    Handler.banner = "vyx test FTP server"
    Handler.auth_failed_timeout = 0.1
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.WARNING)
    server = FTPServer((HOST, port), Handler)
    server.serve_forever()


# ---- WebDAV ----------------------------------------------------------------------------------

def dav_handler(root, fuse):
    class Dav(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def local(self):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            parts = [p for p in path.split("/") if p]
            if any(p in (".", "..") or "\\" in p for p in parts):
                return None
            return os.path.join(root, *parts)

        def reply(self, code, body=b"", headers=None):
            self.send_response(code)
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if body and self.command != "HEAD":
                self.wfile.write(body)

        def authorised(self):
            import base64
            want = "Basic " + base64.b64encode((USER + ":" + PASSWORD).encode()).decode()
            if self.headers.get("Authorization") == want:
                return True
            self.drain()
            self.reply(401, b"login", {"WWW-Authenticate": 'Basic realm="vyx"'})
            return False

        def drain(self):
            n = int(self.headers.get("Content-Length") or 0)
            while n > 0:
                chunk = self.rfile.read(min(n, 65536))
                if not chunk:
                    break
                n -= len(chunk)

        def handle_one(self):
            if not self.authorised():
                return
            p = self.local()
            if p is None:
                self.drain()
                return self.reply(403)
            getattr(self, "dav_" + self.command)(p)

        def __getattr__(self, name):
            if name.startswith("do_"):
                return self.handle_one
            raise AttributeError(name)

        def dav_OPTIONS(self, p):
            self.reply(200, b"", {"DAV": "1", "Allow": "OPTIONS, GET, HEAD, PUT, DELETE, MKCOL, MOVE, PROPFIND"})

        def dav_GET(self, p):
            if not os.path.isfile(p):
                return self.reply(404)
            size = os.path.getsize(p)
            start, end, code = 0, size - 1, 200
            rng = self.headers.get("Range")
            if rng and rng.startswith("bytes="):
                a, _, b = rng[6:].partition("-")
                start = int(a or 0)
                end = int(b) if b else size - 1
                if start >= size:
                    return self.reply(416, b"", {"Content-Range": "bytes */%d" % size})
                end = min(end, size - 1)
                code = 206
            self.send_response(code)
            self.send_header("Content-Length", str(end - start + 1))
            if code == 206:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
            self.send_header("Accept-Ranges", "bytes")
            self.end_headers()
            if self.command == "HEAD":
                return
            with open(p, "rb") as f:
                f.seek(start)
                left = end - start + 1
                while left > 0:
                    data = f.read(min(left, 65536))
                    if not data:
                        break
                    fuse.burn(len(data))
                    self.wfile.write(data)
                    left -= len(data)

        dav_HEAD = dav_GET

        def dav_PUT(self, p):
            if not os.path.isdir(os.path.dirname(p)):
                self.drain()
                return self.reply(409)
            n = int(self.headers.get("Content-Length") or 0)
            tmp = p + ".upload-" + str(os.getpid())
            with open(tmp, "wb") as f:
                while n > 0:
                    data = self.rfile.read(min(n, 65536))
                    if not data:
                        break
                    fuse.burn(len(data))
                    f.write(data)
                    n -= len(data)
            if n > 0:
                os.remove(tmp)
                self.close_connection = True
                return
            existed = os.path.exists(p)
            os.replace(tmp, p)
            self.reply(204 if existed else 201)

        def dav_DELETE(self, p):
            if os.path.isdir(p):
                shutil.rmtree(p)
            elif os.path.exists(p):
                os.remove(p)
            else:
                return self.reply(404)
            self.reply(204)

        def dav_MKCOL(self, p):
            self.drain()
            if os.path.exists(p):
                return self.reply(405)
            if not os.path.isdir(os.path.dirname(p)):
                return self.reply(409)
            os.mkdir(p)
            self.reply(201)

        def dav_MOVE(self, p):
            dest = self.headers.get("Destination") or ""
            dpath = urllib.parse.unquote(urllib.parse.urlsplit(dest).path)
            parts = [x for x in dpath.split("/") if x]
            if not os.path.exists(p) or any(x in (".", "..") for x in parts):
                return self.reply(404)
            target = os.path.join(root, *parts)
            existed = os.path.exists(target)
            if existed and self.headers.get("Overwrite", "T") == "F":
                return self.reply(412)
            os.replace(p, target)
            self.reply(204 if existed else 201)

        def dav_PROPFIND(self, p):
            self.drain()
            if not os.path.exists(p):
                return self.reply(404)
            depth = self.headers.get("Depth", "1")
            base = urllib.parse.urlsplit(self.path).path
            items = [(base, p)]
            if os.path.isdir(p) and depth != "0":
                for n in sorted(os.listdir(p)):
                    items.append((base.rstrip("/") + "/" + urllib.parse.quote(n), os.path.join(p, n)))
            out = ['<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:">']
            for href, fp in items:
                st = os.stat(fp)
                folder = os.path.isdir(fp)
                out.append("<D:response><D:href>%s</D:href><D:propstat><D:prop>" % href)
                out.append("<D:resourcetype>%s</D:resourcetype>" % ("<D:collection/>" if folder else ""))
                if not folder:
                    out.append("<D:getcontentlength>%d</D:getcontentlength>" % st.st_size)
                out.append("<D:getlastmodified>%s</D:getlastmodified>" % formatdate(st.st_mtime, usegmt=True))
                out.append("</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")
            out.append("</D:multistatus>")
            self.reply(207, "".join(out).encode(), {"Content-Type": 'application/xml; charset="utf-8"'})

    return Dav


def run_dav(state, port, cert):
    root = os.path.join(state, "dav")
    os.makedirs(root, exist_ok=True)
    server = http.server.ThreadingHTTPServer((HOST, port), dav_handler(root, Fuse(state, port_name(state, port))))
    server.daemon_threads = True
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(state, cert + ".pem"), os.path.join(state, cert + ".key"))
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    server.serve_forever()


def port_name(state, port):
    for line in open(os.path.join(state, "servers.ini")):
        k, _, v = line.strip().partition("=")
        if v == str(port) and k.endswith("Port"):
            return k[:-4].lower()
    return "dav"


# ---- Certificates ----------------------------------------------------------------------------

def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(state):
    j = lambda n: os.path.join(state, n)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Vyx Test Root",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", j("root.key"), "-out", j("root.pem"))
    openssl("x509", "-in", j("root.pem"), "-outform", "DER", "-out", j("root.der"))
    for name, cn, san in (("good", "127.0.0.1", "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"),
                          ("wrong", "other.invalid", "DNS:other.invalid")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + cn, "-keyout", j(name + ".key"),
                "-out", j(name + ".csr"))
        with open(j(name + ".ext"), "w") as f:
            f.write("subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n" % san)
        openssl("x509", "-req", "-in", j(name + ".csr"), "-CA", j("root.pem"), "-CAkey", j("root.key"),
                "-CAcreateserial", "-days", "30", "-extfile", j(name + ".ext"), "-out", j(name + ".pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", j("self.key"), "-out", j("self.pem"))


# ---- Supervisor ------------------------------------------------------------------------------

SERVERS = {"ftp": None, "dav": None, "davs": "good", "davwrong": "wrong", "davself": "self"}


def child(state, name, port):
    if name == "ftp":
        run_ftp(state, port)
    else:
        run_dav(state, port, SERVERS[name])


def supervise(state, life):
    ports = {n: free_port() for n in SERVERS}
    with open(os.path.join(state, "servers.ini"), "w") as f:
        for n, p in ports.items():
            f.write("%sPort=%d\n" % (n.capitalize(), p))
        f.write("FtpRoot=%s\nDavRoot=%s\n" % (os.path.join(state, "ftp"), os.path.join(state, "dav")))
    procs = {}
    starting = threading.Lock()  # the control port's threads and the respawner start servers

    def start(name, limit=20.0):
        with starting:
            old = procs.get(name)
            if old and old.poll() is None:
                return
            procs[name] = subprocess.Popen([sys.executable, os.path.abspath(__file__), "child", state, name,
                                            str(ports[name])], stdin=subprocess.DEVNULL)
        wait_port(ports[name], limit)

    for n in SERVERS:
        start(n)
    again = set()

    def respawn():
        # A server slow to come back on a busy machine is waited for longer, and never ends the
        # respawner: the servers killed after it must come back too.
        while True:
            time.sleep(0.1)
            for n in list(again):
                if procs[n].poll() is not None:
                    time.sleep(0.5)
                    again.discard(n)
                    try:
                        start(n, 60.0)
                    except NotStarted as e:
                        print("respawn: %s" % e, file=sys.stderr, flush=True)

    threading.Thread(target=respawn, daemon=True).start()

    class Control(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            parts = [p for p in self.path.split("/") if p]
            body = b"ok"
            code = 200
            if parts[:1] == ["kill"] and len(parts) in (3, 4) and parts[1] in SERVERS:
                if len(parts) == 4:
                    again.add(parts[1])
                fuse = os.path.join(state, "fuse-" + parts[1])
                if int(parts[2]) <= 0:
                    procs[parts[1]].kill()
                    procs[parts[1]].wait()
                else:
                    with open(fuse, "w") as f:
                        f.write(parts[2])
            elif parts[:1] == ["start"] and len(parts) == 2 and parts[1] in SERVERS:
                try:
                    os.remove(os.path.join(state, "fuse-" + parts[1]))
                except OSError:
                    pass
                try:
                    start(parts[1], 60.0)
                except NotStarted as e:
                    code, body = 503, str(e).encode()
            elif parts != ["status"]:
                code, body = 404, b"unknown"
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    control = http.server.ThreadingHTTPServer((HOST, 0), Control)
    with open(os.path.join(state, "servers.ini"), "a") as f:
        f.write("ControlPort=%d\n" % control.server_address[1])
    with open(os.path.join(state, "supervisor.pid"), "w") as f:
        f.write(str(os.getpid()))

    def end(*_):
        for p in procs.values():
            if p.poll() is None:
                p.kill()
        os._exit(0)

    signal.signal(signal.SIGTERM, end)
    threading.Timer(life, end).start()
    with open(os.path.join(state, "ready"), "w") as f:
        f.write("ready")
    control.serve_forever()


class NotStarted(Exception):
    pass


def wait_port(port, limit=20.0):
    end = time.time() + limit
    while time.time() < end:
        try:
            socket.create_connection((HOST, port), 0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    # Not SystemExit: in a thread that ends the thread without a word.
    raise NotStarted("server on port %d did not start within %.0f s" % (port, limit))


def main():
    cmd = sys.argv[1]
    state = os.path.abspath(sys.argv[2])
    if cmd == "start":
        stop(state)
        shutil.rmtree(state, ignore_errors=True)
        os.makedirs(state)
        make_certificates(state)
        log = open(os.path.join(state, "supervisor.log"), "w")
        subprocess.Popen([sys.executable, os.path.abspath(__file__), "supervise", state, sys.argv[3]],
                         stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
        end = time.time() + 30
        while time.time() < end and not os.path.exists(os.path.join(state, "ready")):
            time.sleep(0.05)
        if not os.path.exists(os.path.join(state, "ready")):
            raise SystemExit("test servers did not start: see " + log.name)
    elif cmd == "stop":
        stop(state)
    elif cmd == "supervise":
        supervise(state, float(sys.argv[3]))
    elif cmd == "child":
        child(state, sys.argv[3], int(sys.argv[4]))


def stop(state):
    try:
        pid = int(open(os.path.join(state, "supervisor.pid")).read())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if os.path.basename(__file__).encode() not in f.read():
                return  # not ours (the number was given to another process)
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass


if __name__ == "__main__":
    main()
