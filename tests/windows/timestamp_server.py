#!/usr/bin/env python3
"""An RFC 3161 time-stamp server for the signing test: answers each POSTed
time-stamp query with a reply signed by PKI/tsa.pem (made by
make-test-ca.sh), through `openssl ts`.  Listens on 127.0.0.1 on a free port
and prints the port on its first line.

    timestamp_server.py PKI
"""
import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = """[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = {pki}/tsa-serial
signer_cert = {pki}/tsa.pem
certs = {pki}/tsa.pem
signer_key = {pki}/tsa-key.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.4146.2.3
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as scratch:
            query_file, reply_file = os.path.join(scratch, "query"), os.path.join(scratch, "reply")
            with open(query_file, "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", self.server.config, "-queryfile", query_file,
                                   "-out", reply_file], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(reply_file, "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):
        pass


def main():
    pki = os.path.abspath(sys.argv[1])
    config = os.path.join(pki, "tsa.cnf")
    with open(config, "w") as f:
        f.write(CONFIG.format(pki=pki))
    with open(os.path.join(pki, "tsa-serial"), "w") as f:
        f.write("01\n")
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    server.config = config
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
