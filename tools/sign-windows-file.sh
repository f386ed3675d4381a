#!/usr/bin/env bash
# Signs a Windows program in place with Authenticode (SHA-256), with an
# RFC 3161 timestamp when a time-stamp server is given.
#   sign-windows-file.sh FILE CERT.pem KEY.pem [TIMESTAMP_URL]
set -euo pipefail
file=$1 cert=$2 key=$3 timestamp=${4:-}
for input in "$cert" "$key"; do
  [ -r "$input" ] || { echo "sign: cannot read $input" >&2; exit 1; }
done
# Beside the file, so that the signed copy replaces it in one rename.
work=$(mktemp -d "$(dirname "$file")/.signing-XXXXXX")
trap 'rm -rf "$work"' EXIT
args=(sign -certs "$cert" -key "$key" -h sha256 -n "Tessaly Setup")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
if ! osslsigncode "${args[@]}" -in "$file" -out "$work/signed" >"$work/log" 2>&1; then
  echo "sign: $file could not be signed:" >&2
  cat "$work/log" >&2
  exit 1
fi
mv -f "$work/signed" "$file"
echo "sign: signed $file"
