#!/usr/bin/env python3
"""A plain web server for the Wine smoke test: serves ROOT on 127.0.0.1 on a
free port, prints the port on its first line, and appends one line per
request to LOG ("GET /files/Tessaly20V.msi 200").  Missing files get a 404.
It also serves as the proxy of every web address (the request names a whole
URL: "GET http://downloads.marrowby.example:80/files/x.msi"), answering from
ROOT by the address's path, so that a program's built-in download location
can be served here.

    files_server.py ROOT LOG
"""
import functools
import http.server
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        self.requested = self.path
        if urllib.parse.urlsplit(self.path).scheme:
            self.path = urllib.parse.urlsplit(self.path).path
        super().do_GET()

    def log_request(self, code="-", size="-"):
        with open(self.server.request_log, "a") as log:
            log.write(f"{self.command} {getattr(self, 'requested', self.path)} {int(code)}\n")

    def log_message(self, format, *args):
        pass


def main():
    root, request_log = sys.argv[1], sys.argv[2]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    server.request_log = request_log
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
