#!/usr/bin/env python3
"""HTTP answers for the renderer's fetch tests, on 127.0.0.1 only.

Usage: loopback_server.py LOGFILE [SECONDS] [REQUESTS]

Prints the port it listens on, then serves until SECONDS (default 120) have
passed or REQUESTS (default 3000) requests were answered. Every request is
written to LOGFILE as one JSON line (method, path, headers, body, and the
number of picture requests being answered at once)."""

import http.server
import json
import sys
import threading
import time
import urllib.parse

LOG = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
REQUESTS = int(sys.argv[3]) if len(sys.argv) > 3 else 3000

# A 1 x 1 GIF.
GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00"
       b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")

lock = threading.Lock()
state = {"requests": 0, "pictures": 0, "most": 0}


def log(entry):
    with lock:
        with open(LOG, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, kind="text/html", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def answer(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            state["requests"] += 1
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        entry = {"method": method, "path": self.path, "referer": self.headers.get("Referer", ""),
                 "agent": self.headers.get("User-Agent", ""), "cookie": self.headers.get("Cookie", ""),
                 "body": body.decode("latin-1"), "type": self.headers.get("Content-Type", "")}
        if path.startswith("/pic/"):
            with lock:
                state["pictures"] += 1
                state["most"] = max(state["most"], state["pictures"])
                entry["at_once"] = state["pictures"]
            log(entry)
            time.sleep(0.15)
            with lock:
                state["pictures"] -= 1
            self.send(200, GIF, "image/gif")
            return
        log(entry)
        if path == "/page":
            self.send(200, b"<html><title>Loopback page</title><body><p>hello from the page</p></body></html>")
        elif path == "/redirect":
            self.send(302, b"moved", headers=[("Location", query.get("to", ["/page"])[0])])
        elif path.startswith("/loop/"):
            n = int(path[6:] or 0)
            self.send(302, b"again", headers=[("Location", "/loop/%d" % (n + 1))])
        elif path == "/img-redirect":
            self.send(302, b"REDIRECT-BODY", headers=[("Location", "/pic/target.gif")])
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            for i in range(5):
                chunk = (b"<p>chunk %d " % i) + b"x" * 3000 + b"</p>"
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.02)
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/slow":
            time.sleep(3)
            self.send(200, b"<p>too late</p>")
        elif path == "/big":
            self.send(200, b"<p>" + b"y" * (17 * 1024 * 1024))
        elif path == "/zeros":
            self.send(200, b"<p>ab\x00cd\x00\x00e</p>")
        elif path == "/long":
            self.send(200, b"<html><body>" + b"".join(b"<p>line %d</p>" % i for i in range(300)) + b"</body></html>")
        elif path == "/pictures":
            count = int(query.get("n", ["30"])[0])
            self.send(200, b"<html><body>" + b"".join(b'<img src="/pic/%d.gif">' % i for i in range(count)) +
                      b"</body></html>")
        elif path == "/echo" or path.endswith(".jpg"):
            self.send(200, b"<html><body><p>" + method.encode() + b" " + self.path.encode("latin-1") + b" " + body +
                      b"</p></body></html>")
        else:
            self.send(404, b"<p>not here</p>")

    def do_GET(self):
        self.answer("GET")

    def do_POST(self):
        self.answer("POST")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up early (timeouts, cut pages) are expected.
        pass


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    deadline = time.time() + SECONDS
    server.timeout = 0.2
    while time.time() < deadline and state["requests"] < REQUESTS:
        server.handle_request()
    server.server_close()


if __name__ == "__main__":
    main()
