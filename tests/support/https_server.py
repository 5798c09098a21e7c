#!/usr/bin/env python3
"""A scripted HTTP(S) server on loopback for tests (Python standard library only).

Usage:
    https_server.py --routes ROUTES.json --log REQUESTS.jsonl [--cert CERT.pem --key KEY.pem] [--port N]

Listens on 127.0.0.1 on an ephemeral port (or on port N), serving TLS when --cert/--key are given and plain HTTP
otherwise, and prints "port <n>" on standard output once it accepts connections. It runs until it is terminated.

ROUTES.json maps a request target to a scripted response. It is read again for every request, so a test may
change it while the server runs (write a new file and rename it over the old one). A request is matched by its
full target first ("/a?b=1"), then by its path alone ("/a"); anything else answers 404.

A response is an object with these optional members:
    status          the status code (200)
    reason          the reason phrase (the standard one for the code)
    headers         [[name, value], ...]; values are sent as Latin-1, so "\u00ff" sends the byte 0xFF
    body            the body as text (UTF-8), or
    body_base64     the body as base64, or
    body_size       a generated body of this many bytes: byte i is i % 251
    content_length  "auto" (the real length; the default unless chunked), null (no header), or the exact text
                    to send as its value (it may lie about the body)
    chunked         true: send the body with Transfer-Encoding: chunked
    cut_after       close the connection abruptly after this many body bytes
    hang            true: read the request, then never answer
    delay           seconds to wait before answering
    keep_alive      true: keep the connection open (default: "Connection: close" and close after the answer)

REQUESTS.jsonl gets one JSON object per request, in order of arrival, with the time it was read (seconds since
the epoch):
    {"method": "GET", "target": "/a?b=1", "version": "HTTP/1.1", "headers": [["Host", "..."], ...], "time": ...}
"""

import argparse
import base64
import http
import http.server
import json
import socket
import ssl
import sys
import threading
import time

PATTERN = bytes(i % 251 for i in range(251 * 4096))  # a whole number of 251-byte periods


def generated_body(size):
    sent = 0
    while sent < size:
        piece = PATTERN[: min(len(PATTERN), size - sent)]
        sent += len(piece)
        yield piece


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # keep the test output clean
        pass

    def serve(self):
        server = self.server
        with server.log_lock, open(server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({
                "method": self.command,
                "target": self.path,
                "version": self.request_version,
                "headers": [[k, v] for k, v in self.headers.items()],
                "time": time.time(),
            }) + "\n")
        try:
            with open(server.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path) or routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": 404, "body": "not found"}
        self.answer(route)

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = serve

    def answer(self, route):
        if route.get("delay"):
            time.sleep(route["delay"])
        if route.get("hang"):
            while True:
                time.sleep(3600)

        status = int(route.get("status", 200))
        reason = route.get("reason")
        if reason is None:
            try:
                reason = http.HTTPStatus(status).phrase
            except ValueError:
                reason = ""
        if "body_size" in route:
            size = int(route["body_size"])
            body = generated_body(size)
        else:
            data = (base64.b64decode(route["body_base64"]) if "body_base64" in route
                    else route.get("body", "").encode("utf-8"))
            size = len(data)
            body = iter([data])
        chunked = bool(route.get("chunked"))
        keep_alive = bool(route.get("keep_alive"))

        head = [f"HTTP/1.1 {status} {reason}".rstrip(" ") if reason else f"HTTP/1.1 {status}"]
        for name, value in route.get("headers", []):
            head.append(f"{name}: {value}")
        content_length = route.get("content_length", "auto")
        if chunked:
            head.append("Transfer-Encoding: chunked")
            if content_length not in ("auto", None):
                head.append(f"Content-Length: {content_length}")
        elif content_length == "auto":
            head.append(f"Content-Length: {size}")
        elif content_length is not None:
            head.append(f"Content-Length: {content_length}")
        if not keep_alive:
            head.append("Connection: close")
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))

        cut_after = route.get("cut_after")
        sent = 0
        if self.command != "HEAD":
            for piece in body:
                if cut_after is not None and sent + len(piece) >= cut_after:
                    piece = piece[: cut_after - sent]
                    self.write_piece(piece, chunked)
                    self.wfile.flush()
                    self.server.cut(self.connection)
                    self.close_connection = True
                    return
                self.write_piece(piece, chunked)
                sent += len(piece)
            if cut_after is not None:
                self.wfile.flush()
                self.server.cut(self.connection)
                self.close_connection = True
                return
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()
        self.close_connection = not keep_alive

    def write_piece(self, piece, chunked):
        if not piece:
            return
        if chunked:
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        else:
            self.wfile.write(piece)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, tls, routes_path, log_path, port=0):
        # A fixed port is taken again at once after a restart, whatever connections of the last run linger.
        self.allow_reuse_address = port != 0
        super().__init__(("127.0.0.1", port), Handler)
        self.tls = tls
        self.routes_path = routes_path
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.cut_sockets = set()

    def cut(self, connection):
        """Ends the connection at once: no TLS close_notify, no end of the body, just the end of the stream."""
        self.cut_sockets.add(id(connection))
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def finish_request(self, request, client_address):
        connection = request
        if self.tls is not None:
            try:
                connection = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return  # the client refused our certificate, or went away
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError):
            pass
        finally:
            if self.tls is not None and id(connection) not in self.cut_sockets:
                try:
                    connection.unwrap()  # a clean TLS end (close_notify)
                except (ssl.SSLError, OSError, ValueError):
                    pass
            self.cut_sockets.discard(id(connection))
            connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    open(args.log, "a").close()
    server = Server(tls, args.routes, args.log, args.port)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
