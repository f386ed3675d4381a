#!/usr/bin/env python3
"""A plain web server for the Wine smoke test: serves ROOT on 127.0.0.1 on a
free port, prints the port on its first line, and appends one line per
request to LOG: "GET /files/Tessaly20V.msi 200".  Missing files get a 404.

    files_server.py ROOT LOG
"""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_request(self, code="-", size="-"):
        with open(self.server.request_log, "a") as log:
            log.write(f"{self.command} {self.path} {int(code)}\n")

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
