#!/usr/bin/env python3
"""A plain HTTP server on 127.0.0.1 for window tests: serves the files of a folder, plus /redirect?to=URL
(a 302 to URL), and answers every POST with a short page. Prints "PORT <n>" once it listens, then one
"GET <path>" or "POST <path>" line per request it answers."""
import http.server
import os
import sys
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
        super().do_GET()

    def do_POST(self):
        print("POST " + self.path, flush=True)
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        body = b"<title>posted</title>posted"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    os.chdir(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
