#!/usr/bin/env python3
"""A plain HTTP server on 127.0.0.1 for window tests: serves the files of a folder, plus /redirect?to=URL
(a 302 to URL), /truncated?name=NAME (a download of that name that breaks off after a few bytes),
/slow-download?name=NAME (a download that stays in progress for a minute), /attachment?name=NAME&size=N (a
whole download of N bytes, default 16), /slow-page (a page answered after
2 s), /status/CODE
(a page answered with that status; ?empty: with no body, ?retry=N: with "Retry-After: N"), and answers every
POST with a short page. Listens on the port given after the folder, else on any free one. Prints "PORT <n>" once it listens, then one "GET <path>" or "POST <path>" line
per request it answers."""
import http.server
import os
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        print("GET " + self.path, flush=True)
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path == "/redirect":
            target = urllib.parse.parse_qs(parsed.query).get("to", ["/"])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parsed.path == "/truncated":
            self.start_download(parsed, 100000)
            self.wfile.write(b"only the start")
            self.wfile.flush()
            self.close_connection = True
            return
        if parsed.path == "/attachment":
            size = int(urllib.parse.parse_qs(parsed.query).get("size", ["16"])[0])
            self.start_download(parsed, size)
            try:
                for start in range(0, size, 65536):
                    self.wfile.write(b"x" * min(65536, size - start))
            except OSError:
                pass
            return
        if parsed.path == "/slow-page":
            time.sleep(2)
            self.send_page(200, b"<title>slow</title><p>at last")
            return
        if parsed.path == "/slow-download":
            # A first piece, then nothing for a minute.
            self.start_download(parsed, 10000000)
            try:
                self.wfile.write(b"x" * 65536)
                self.wfile.flush()
                time.sleep(60)
            except OSError:
                pass
            self.close_connection = True
            return
        if parsed.path.startswith("/status/"):
            query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
            body = b"" if "empty" in query else b"<title>status</title>answered with a status"
            extra = [("Retry-After", query["retry"][0])] if "retry" in query else []
            self.send_page(int(parsed.path[len("/status/"):]), body, extra)
            return
        super().do_GET()

    def do_POST(self):
        print("POST " + self.path, flush=True)
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_page(200, b"<title>posted</title>posted")

    def send_page(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    # The headers of a download of ?name= (default "download") that announces `length` bytes.
    def start_download(self, parsed, length):
        name = urllib.parse.parse_qs(parsed.query).get("name", ["download"])[0]
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    os.chdir(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
