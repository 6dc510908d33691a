#!/usr/bin/python3
"""SMTP peers of the mail tests, on 127.0.0.1 only, with a bounded life.

    smtp_peers.py start STATE_DIR LIFE_SECONDS   starts them in the background and returns once
                                                 every one answers (CTest fixture set-up)
    smtp_peers.py stop STATE_DIR                 stops them (CTest fixture clean-up)

Peers (account "vyx"/"s3cret" wherever a login is offered):
  plain     plain SMTP, AUTH PLAIN and LOGIN, no STARTTLS
  starttls  STARTTLS with a certificate for 127.0.0.1 and localhost issued by the test root
            (STATE_DIR/root.der, which the tests add to the prefix's root store); AUTH only once
            TLS stands (530 before)
  wrong     STARTTLS with a certificate of the test root for another name
  self      STARTTLS with a self-signed certificate that no store trusts
  implicit  TLS from the first byte on port 465 with the good certificate (ImplicitPort=0 when
            the port cannot be taken)
Each session is written to STATE_DIR/mail/<peer>-<n>.txt when it ends: "tls" or "plain" per
command line, the commands (a login as "AUTH <mechanism> <user> ok|refused"), and the message
after a line "DATA".
"""
import base64
import os
import shutil
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"
USER, PASSWORD = "vyx", "s3cret"


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(state):
    j = lambda n: os.path.join(state, n)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Vyx Mail Test Root",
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


def context(state, cert):
    c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    c.load_cert_chain(os.path.join(state, cert + ".pem"), os.path.join(state, cert + ".key"))
    return c


class Session:
    counter = 0
    lock = threading.Lock()

    def __init__(self, state, name, sock, tls_context, implicit):
        self.state, self.name, self.sock = state, name, sock
        self.tls_context, self.implicit = tls_context, implicit
        self.tls = False
        self.lines = []
        self.buffer = b""

    def say(self, text):
        self.sock.sendall(text.encode() + b"\r\n")

    def hear(self):
        while b"\r\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        return line.decode("utf-8", "replace")

    def note(self, text):
        self.lines.append(("tls " if self.tls else "plain ") + text)

    def save(self):
        with Session.lock:
            Session.counter += 1
            n = Session.counter
        folder = os.path.join(self.state, "mail")
        path = os.path.join(folder, "%s-%d.txt" % (self.name, n))
        with open(path + ".part", "w", encoding="utf-8") as f:
            f.write("\n".join(self.lines) + "\n")
        os.replace(path + ".part", path)

    def login_ok(self, user, password):
        return user == USER and password == PASSWORD

    def run(self):
        try:
            if self.implicit:
                self.sock = self.tls_context.wrap_socket(self.sock, server_side=True)
                self.tls = True
            self.say("220 peer ESMTP ready")
            while True:
                line = self.hear()
                if line is None:
                    break
                verb = line.split(" ", 1)[0].upper()
                if verb != "AUTH":
                    self.note(line)
                if verb == "EHLO":
                    offers = ["peer"]
                    if self.tls_context and not self.tls:
                        offers.append("STARTTLS")
                    if self.tls or self.name == "plain":
                        offers.append("AUTH PLAIN LOGIN")
                    offers.append("8BITMIME")
                    for i, o in enumerate(offers):
                        self.say(("250 " if i == len(offers) - 1 else "250-") + o)
                elif verb == "HELO":
                    self.say("250 peer")
                elif verb == "STARTTLS" and self.tls_context and not self.tls:
                    self.say("220 go ahead")
                    self.buffer = b""
                    try:
                        self.sock = self.tls_context.wrap_socket(self.sock, server_side=True)
                    except (ssl.SSLError, OSError) as e:
                        self.note("handshake failed %s" % e.__class__.__name__)
                        break
                    self.tls = True
                elif verb == "AUTH":
                    parts = line.split(" ")
                    if not (self.tls or self.name == "plain"):
                        self.note("AUTH before TLS")
                        self.say("530 must issue STARTTLS first")
                        continue
                    mech = parts[1].upper() if len(parts) > 1 else ""
                    if mech == "PLAIN" and len(parts) > 2:
                        token = base64.b64decode(parts[2]).split(b"\0")
                        user, password = token[1].decode(), token[2].decode()
                    elif mech == "LOGIN":
                        self.say("334 VXNlcm5hbWU6")
                        user = base64.b64decode(self.hear() or "").decode()
                        self.say("334 UGFzc3dvcmQ6")
                        password = base64.b64decode(self.hear() or "").decode()
                    else:
                        self.say("504 unknown mechanism")
                        continue
                    ok = self.login_ok(user, password)
                    self.note("AUTH %s %s %s" % (mech, user, "ok" if ok else "refused"))
                    self.say("235 welcome" if ok else "535 authentication failed")
                elif verb == "MAIL":
                    self.say("250 sender ok")
                elif verb == "RCPT":
                    self.say("250 recipient ok")
                elif verb == "DATA":
                    self.say("354 go ahead")
                    data = []
                    while True:
                        l = self.hear()
                        if l is None or l == ".":
                            break
                        data.append(l)
                    self.lines.extend(data)
                    self.note(".")
                    self.say("250 queued")
                elif verb == "QUIT":
                    self.say("221 bye")
                    break
                else:
                    self.say("500 what?")
        except (OSError, ssl.SSLError, ValueError, IndexError) as e:
            self.note("ended %s" % e.__class__.__name__)
        finally:
            self.save()
            try:
                self.sock.close()
            except OSError:
                pass


def serve(state, name, sock, tls_context, implicit):
    while True:
        conn, _ = sock.accept()
        conn.settimeout(30)
        threading.Thread(target=lambda: Session(state, name, conn, tls_context, implicit).run(), daemon=True).start()


def listen(port):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((HOST, port))
    s.listen(16)
    return s


def supervise(state, life):
    os.makedirs(os.path.join(state, "mail"), exist_ok=True)
    peers = {"plain": (None, False), "starttls": ("good", False), "wrong": ("wrong", False), "self": ("self", False)}
    ports = {}
    for name, (cert, implicit) in peers.items():
        s = listen(0)
        ports[name] = s.getsockname()[1]
        ctx = context(state, cert) if cert else None
        threading.Thread(target=serve, args=(state, name, s, ctx, implicit), daemon=True).start()
    try:
        s = listen(465)
        ports["implicit"] = 465
        threading.Thread(target=serve, args=(state, "implicit", s, context(state, "good"), True), daemon=True).start()
    except OSError:
        ports["implicit"] = 0
    with open(os.path.join(state, "peers.ini"), "w") as f:
        for n, p in ports.items():
            f.write("%sPort=%d\n" % (n.capitalize(), p))
    with open(os.path.join(state, "supervisor.pid"), "w") as f:
        f.write(str(os.getpid()))
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    with open(os.path.join(state, "ready"), "w") as f:
        f.write("ready")
    time.sleep(life)
    os._exit(0)


def stop(state):
    try:
        pid = int(open(os.path.join(state, "supervisor.pid")).read())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if os.path.basename(__file__).encode() not in f.read():
                return
        os.kill(pid, signal.SIGTERM)
    except (OSError, ValueError):
        pass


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
            raise SystemExit("mail peers did not start: see " + log.name)
    elif cmd == "stop":
        stop(state)
    elif cmd == "supervise":
        supervise(state, float(sys.argv[3]))


if __name__ == "__main__":
    main()
