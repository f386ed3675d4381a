#!/usr/bin/env bash
# Makes a throwaway code-signing PKI in FOLDER: root.pem (a test root to
# trust), signer.pem and signer-key.pem (a code-signing certificate of
# "Marrowby Test Signer" issued by that root, for osslsigncode).
#   make-test-ca.sh FOLDER
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
quiet() { "$@" >/dev/null 2>&1 || { echo "make-test-ca: $* failed" >&2; "$@"; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Marrowby Test Root" \
  -keyout root-key.pem -out root.pem \
  -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey rsa:2048 -nodes -subj "/CN=Marrowby Test Signer/O=Marrowby Software Inc." \
  -keyout signer-key.pem -out signer.csr
printf '%s\n' "basicConstraints=CA:false" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=codeSigning" "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" > signer.ext
quiet openssl x509 -req -in signer.csr -CA root.pem -CAkey root-key.pem -CAcreateserial -days 30 \
  -extfile signer.ext -out signer.pem
rm -f signer.csr signer.ext root.srl
