#!/usr/bin/env bash
# Makes a throwaway code-signing PKI in FOLDER: root.pem (a test root to
# trust), signer.pem and signer-key.pem (a code-signing certificate of
# "Marrowby Test Signer" issued by that root, for osslsigncode), tsa.pem and
# tsa-key.pem (a time-stamping certificate of "Marrowby Test Timestamps"
# issued by the same root, for timestamp_server.py).
#   make-test-ca.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
quiet() { "$@" >/dev/null 2>&1 || { echo "make-test-ca: $* failed" >&2; "$@"; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Marrowby Test Root" \
  -keyout root-key.pem -out root.pem \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign"
# issue NAME SUBJECT USAGE: a certificate for one extended key usage.
issue() {
  quiet openssl req -newkey rsa:2048 -nodes -subj "$2" -keyout "$1-key.pem" -out "$1.csr"
  printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" "extendedKeyUsage=$3" \
    "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" >"$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA root.pem -CAkey root-key.pem -CAcreateserial -days 30 \
    -extfile "$1.ext" -out "$1.pem"
  rm -f "$1.csr" "$1.ext"
}
issue signer "/CN=Marrowby Test Signer/O=Marrowby Software Inc." codeSigning
issue tsa "/CN=Marrowby Test Timestamps" critical,timeStamping
rm -f root.srl
