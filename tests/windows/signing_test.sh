#!/usr/bin/env bash
# Release signing of the Windows programs: `make windows` with SIGN_CERT,
# SIGN_KEY and SIGN_TIMESTAMP_URL signs each MsiDownload2.dll before the
# download package takes it in and each setup.exe after it is linked, with an
# RFC 3161 timestamp from a local time-stamp server; the host's trust service
# accepts them when the signing root is trusted, and only then.
#   signing_test.sh HOST_BUILD
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
host_build=$(cd "${1:-$top/build}" && pwd)
winhost=$host_build/bin/winhost
# The certificate and key stay after the test: the Windows builds name them
# until they are configured again.
work=$host_build/windows-signing
rm -rf "$work" && mkdir -p "$work"
server_pid=
trap '[ -n "$server_pid" ] && kill "$server_pid"; rm -rf "$work/machine" "$work/run"' EXIT
export WINHOST_ROOT=$work/machine XDG_RUNTIME_DIR=$work/run
mkdir -p "$WINHOST_ROOT" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "  FAIL: $1"; failed=$((failed + 1)); fi
}
verdict() { "$winhost" verify "$1" 2>/dev/null; }
trusted() { WINHOST_TRUST_ROOTS=$work/pki/root.pem "$winhost" verify "$1" >/dev/null 2>&1; }
names() { grep -qF "\"signer\":\"Marrowby Test Signer\",\"countersigner\":\"Marrowby Test Timestamps\"" \
  <<<"$(WINHOST_TRUST_ROOTS=$work/pki/root.pem verdict "$1")"; }
untrusted() { ! "$winhost" verify "$1" >/dev/null 2>&1 && ! grep -q '"status":"0x800B0100"' <<<"$(verdict "$1")"; }

"$here/make-test-ca.sh" "$work/pki"
python3 "$here/timestamp_server.py" "$work/pki" >"$work/tsa.port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
if ! make -C "$top" --no-print-directory windows SIGN_CERT="$work/pki/signer.pem" SIGN_KEY="$work/pki/signer-key.pem" \
     SIGN_TIMESTAMP_URL="http://127.0.0.1:$(head -1 "$work/tsa.port")/" >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "signing test: make windows with a signing certificate failed"
  exit 1
fi
for build in build-win32 build-win64; do
  # The library as the download package carries it: signed before it went in.
  package_dll=$work/$build-Download2.dll
  msiinfo extract "$top/$build/download_package/download.msi" Binary.Download2 >"$package_dll" 2>/dev/null
  for file in "$top/$build/bin/setup.exe" "$top/$build/bin/MsiDownload2.dll" "$package_dll"; do
    name=${file#"$top/"}
    name=${name#"$work/"}
    check "$name is verified when the test root is trusted" trusted "$file"
    check "$name names its signer and its timestamp" names "$file"
    check "$name is signed but not trusted without the test root" untrusted "$file"
  done
done
echo "signing test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
