#!/usr/bin/python3
"""Loopback HTTP server for the cross-promotion tests.

Usage: http_server.py ROOT [CERT KEY]

Serves the files under ROOT on 127.0.0.1 at an ephemeral port and prints the
port as the first line of standard output. Every request is appended to
ROOT/requests.log as "METHOD<TAB>PATH<TAB>BODY-HEX<TAB>USER-AGENT" before it
is answered. ROOT/rules.txt, read at every request, switches the answer for
one path ("PATH KIND [ARG]", one rule a line):

  status N      answer status N with a short body
  redirect URL [STATUS]  answer STATUS (302 when not given) with Location URL
  slow MS       wait MS milliseconds, then answer normally
  trickle MS    send the body byte by byte, MS milliseconds apart
  drop          promise a longer body than is sent, then close
  reply FILE    answer any method with the file ROOT/FILE
  endless [KIB [TYPE [MS]]]  answer any method with a chunked body that never
                ends (until the client goes), in chunks of KIB kibibytes (43
                when not given) of an HTML page, or of TYPE, the body held back
                MS milliseconds after the header (so that answers asked for
                together stream together); any page may read it
  large MIB     answer any method with an HTML page of MIB mebibytes, its
                length told
  blob KIB      answer any method with KIB kibibytes of type
                application/octet-stream, its length told
  header N SIZE [FILE]  answer any method 200 with "OK" (or the file
                ROOT/FILE) after header fields of SIZE bytes in all, in N
                fields of about equal length
  attach NAME   answer any method with a short text to be saved as a file
                named NAME (Content-Disposition: attachment)
  socket KIB [MS]  take a web socket's opening handshake (from any page) and
                send binary messages of KIB kibibytes over it, MS milliseconds
                apart (back to back when not given), until the client goes;
                what the client sends over it is read and counted, as a
                sink's body is
  sink [FILE]   read the body of any method as it comes, counting it, and
                answer "OK" (or the file ROOT/FILE, as a page); the body is
                not recorded
With CERT and KEY (PEM files) it speaks HTTPS.
A POST without a rule is answered 200 with "OK". A file whose name ends in
".js" is sent as a script.
Once an answer has ended (or its client has gone), "PATH<TAB>BYTES", the bytes
the system took for it to send (header included), is appended to
ROOT/served.log, and as each connection is taken, in the order they came, its
client's port to ROOT/accepted.log, a line each. The bytes of each body a "sink"
took (what came of it when its client went first) go to ROOT/received.log as
"PATH<TAB>BYTES".
"""
import base64
import hashlib
import os
import socket
import sys
import threading
import time
from urllib.parse import unquote
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.abspath(sys.argv[1])
LOG_LOCK = threading.Lock()


def read_rules():
    rules = {}
    try:
        with open(os.path.join(ROOT, "rules.txt"), encoding="utf-8") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2:
                    rules[parts[0]] = parts[1:]
    except FileNotFoundError:
        pass
    return rules


class CountingWriter:
    """The connection's writer, counting what the system took to send (what
    waits in the socket's buffer included), to the byte."""

    def __init__(self, writer, sock):
        self.writer = writer
        self.sock = sock
        self.count = 0

    def write(self, data):
        view = memoryview(data)
        while view:
            sent = self.sock.send(view)
            self.count += sent
            view = view[sent:]
        return len(data)

    def flush(self):
        self.writer.flush()

    def close(self):
        self.writer.close()

    @property
    def closed(self):
        return self.writer.closed


def stream(writer, head, piece, total=None):
    """Writes head, then piece over and over (total bytes of body in all, or
    until the client goes)."""
    sent = 0
    try:
        writer.write(head)
        while total is None or sent < total:
            part = piece if total is None else piece[:total - sent]
            writer.write(part)
            sent += len(part)
    except OSError:
        pass


def socket_frame(payload):
    """A server's unmasked binary message."""
    size = len(payload)
    if size < 126:
        head = bytes([0x82, size])
    elif size < 65536:
        head = bytes([0x82, 126]) + size.to_bytes(2, "big")
    else:
        head = bytes([0x82, 127]) + size.to_bytes(8, "big")
    return head + payload


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        # What the server has written and the client not yet read waits in
        # this buffer (and the client's): small, so that what was written is
        # close to what the client took (the system books twice as much).
        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 64 * 1024)
        super().setup()
        self.wfile = CountingWriter(self.wfile, self.request)

    def handle(self):
        try:
            super().handle()
        except OSError:  # the client went
            pass

    def serve(self, body):
        start = self.wfile.count  # the connection may carry several answers
        self.handle_request(body)
        line = "%s\t%d" % (self.path.split("?", 1)[0], self.wfile.count - start)
        with LOG_LOCK:
            with open(os.path.join(ROOT, "served.log"), "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def log_message(self, format, *args):  # keep the test output quiet
        pass

    def record(self, body):
        line = "\t".join([self.command, self.path, body.hex(), self.headers.get("User-Agent", "")])
        with LOG_LOCK:
            with open(os.path.join(ROOT, "requests.log"), "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def answer(self, status, body, extra_headers=()):
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.answer_body(body)

    def answer_body(self, body):
        self.send_header("Content-Length", str(len(body)))
        try:
            self.end_headers()
            self.wfile.write(body)
        except OSError:  # the client went
            self.close_connection = True

    def serve_file(self, path):
        local = os.path.normpath(os.path.join(ROOT, unquote(path).lstrip("/")))
        if not local.startswith(ROOT + os.sep) or not os.path.isfile(local):
            self.answer(404, b"not found")
            return None
        with open(local, "rb") as f:
            return f.read()

    def rule(self):
        return read_rules().get(self.path.split("?", 1)[0], [])

    def sink(self, reply):
        """Reads the body a piece at a time, and counts it, to the byte."""
        left = int(self.headers.get("Content-Length", "0"))
        taken = 0
        try:
            while left > 0:
                piece = self.rfile.read1(min(left, 65536))
                if not piece:
                    break
                taken += len(piece)
                left -= len(piece)
        except OSError:  # the client went
            pass
        with LOG_LOCK:
            with open(os.path.join(ROOT, "received.log"), "a", encoding="utf-8") as f:
                f.write("%s\t%d\n" % (self.path.split("?", 1)[0], taken))
        if left > 0:
            self.close_connection = True
            return
        if reply is None:
            self.answer(200, b"OK")
            return
        data = self.serve_file("/" + reply)
        if data is not None:
            self.answer(200, data, [("Content-Type", "text/html; charset=utf-8")])

    def web_socket(self, kib, ms):
        """Opens the socket the client asked for and sends its messages
        until the client goes."""
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        self.close_connection = True
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        gone = threading.Event()

        def drain():
            taken = 0
            try:
                while True:
                    piece = self.rfile.read1(65536)
                    if not piece:
                        break
                    taken += len(piece)
            except (OSError, ValueError):  # the client went, or the handler closed the file
                pass
            with LOG_LOCK:
                with open(os.path.join(ROOT, "received.log"), "a", encoding="utf-8") as f:
                    f.write("%s\t%d\n" % (self.path.split("?", 1)[0], taken))
            gone.set()

        threading.Thread(target=drain, daemon=True).start()
        frame = socket_frame(b"\0" * (kib * 1024))
        try:
            self.end_headers()
            while not gone.is_set():
                self.wfile.write(frame)
                if ms:
                    gone.wait(ms / 1000.0)
        except OSError:  # the client went
            pass
        gone.wait()

    def handle_request(self, body):
        self.record(body)
        path = self.path.split("?", 1)[0]
        rule = self.rule()
        kind = rule[0] if rule else ""
        if kind == "socket":
            self.web_socket(int(rule[1]), int(rule[2]) if len(rule) > 2 else 0)
            return
        if kind == "sink":
            self.sink(rule[1] if len(rule) > 1 else None)
            return
        if kind == "attach":
            self.answer(200, b"a file the page wants saved\n",
                        [("Content-Type", "text/plain"),
                         ("Content-Disposition", 'attachment; filename="%s"' % rule[1])])
            return
        if kind == "status":
            self.answer(int(rule[1]), b"switched answer")
            return
        if kind == "redirect":
            self.answer(int(rule[2]) if len(rule) > 2 else 302, b"", [("Location", rule[1])])
            return
        if kind == "drop":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        if kind == "endless":
            size = int(rule[1]) * 1024 if len(rule) > 1 else 43 * 1024
            html = len(rule) < 3
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8" if html else rule[2])
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            head = b"<!DOCTYPE html><html><head><title>Endless</title></head><body>\n" if html else b"\0"
            line = b"<p>one more story of the endless feed</p>\n"
            chunk = (line * (size // len(line) + 1))[:size]
            self.close_connection = True
            if len(rule) > 3:  # the header has gone
                time.sleep(int(rule[3]) / 1000.0)
            stream(self.wfile, b"%x\r\n%s\r\n" % (len(head), head), b"%x\r\n%s\r\n" % (len(chunk), chunk))
            return
        if kind in ("large", "blob"):
            html = kind == "large"
            total = int(rule[1]) << (20 if html else 10)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8" if html else "application/octet-stream")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            piece = b"<p>one more story of the large page</p>\n" * 1600 if html else b"\0" * 65536
            stream(self.wfile, b"", piece, total)
            return
        if kind == "header":
            fields, size = int(rule[1]), int(rule[2])
            body = self.serve_file("/" + rule[3]) if len(rule) > 3 else b"OK"
            if body is None:
                return
            self.send_response(200)
            for index in range(fields):
                name = "X-Filler-%d" % index
                self.send_header(name, "x" * max(1, size // fields - len(name) - 4))
            self.answer_body(body)
            return
        if kind == "reply":
            data = self.serve_file("/" + rule[1])
            if data is not None:
                kind = "text/html" if rule[1].endswith(".html") else "text/xml"
                self.answer(200, data, [("Content-Type", kind + "; charset=utf-8")])
            return
        if kind == "slow":
            time.sleep(int(rule[1]) / 1000.0)
        if self.command == "POST":
            self.answer(200, b"OK")
            return
        data = self.serve_file(path)
        if data is None:
            return
        if kind == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(int(rule[1]) / 1000.0)
            except OSError:  # the client went
                self.close_connection = True
            return
        self.answer(200, data, [("Content-Type", "text/javascript")] if path.endswith(".js") else [])

    def do_GET(self):
        self.serve(b"")

    def do_POST(self):
        rule = self.rule()
        if rule and rule[0] == "sink":
            self.serve(b"")
            return
        length = int(self.headers.get("Content-Length", "0"))
        self.serve(self.rfile.read(length) if length > 0 else b"")


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        """Logs each connection as it is taken from the system's queue, which
        holds them in the order they came."""
        request, address = super().get_request()
        with LOG_LOCK:
            with open(os.path.join(ROOT, "accepted.log"), "a", encoding="utf-8") as f:
                f.write("%d\n" % address[1])
        return request, address


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 4:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
