#!/usr/bin/env python3
"""A forward HTTP proxy on loopback for tests (Python standard library only).

Usage:
    forward_proxy.py --log REQUESTS.jsonl

Listens on 127.0.0.1 on an ephemeral port and prints "port <n>" on standard output once it accepts
connections. It tunnels CONNECT requests (how clients reach https targets through a proxy) and forwards
absolute-form requests for http targets. Only loopback targets (127.0.0.1, ::1, localhost) are served; any
other target is refused with 403, so a test can never reach beyond this machine through it.

REQUESTS.jsonl gets one JSON object per request: {"method": "CONNECT", "target": "127.0.0.1:4443"}.
"""

import argparse
import http.server
import json
import select
import socket
import threading
import urllib.parse

LOOPBACK = {"127.0.0.1", "::1", "localhost"}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def record(self):
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "target": self.path}) + "\n")

    def refuse(self):
        self.send_response(403)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_CONNECT(self):
        self.record()
        host, _, port = self.path.rpartition(":")
        host = host.strip("[]")
        if host not in LOOPBACK or not port.isdigit():
            return self.refuse()
        try:
            upstream = socket.create_connection((host, int(port)))
        except OSError:
            self.send_error(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [])
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
            self.close_connection = True

    def forward(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        if url.scheme != "http" or url.hostname not in LOOPBACK:
            return self.refuse()
        try:
            upstream = socket.create_connection((url.hostname, url.port or 80))
        except OSError:
            self.send_error(502)
            return
        target = (url.path or "/") + ("?" + url.query if url.query else "")
        head = [f"{self.command} {target} HTTP/1.1"]
        head += [f"{k}: {v}" for k, v in self.headers.items()
                 if k.lower() not in ("proxy-connection", "connection")]
        head.append("Connection: close")
        upstream.sendall(("\r\n".join(head) + "\r\n\r\n").encode("latin-1"))
        try:
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                self.connection.sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()
            self.close_connection = True

    do_GET = do_HEAD = do_POST = forward


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, log_path):
        super().__init__(("127.0.0.1", 0), Handler)
        self.log_path = log_path
        self.log_lock = threading.Lock()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    open(args.log, "a").close()
    server = Server(args.log)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
