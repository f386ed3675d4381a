#!/usr/bin/env bash
# The main job, shown: the setup installs a signed product from a web server
# on this machine, repairs it, and replaces it with a newer build.
#   tools/demo.sh [BUILD]          (make demo builds first, then runs this)
# With a terminal the dialogs are drawn there and you answer them; without
# one they take scripted answers and the demo prints what they showed.
# Everything happens on a private substitute machine in a temporary folder,
# removed with the web server on every exit, Ctrl+C included.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
for program in bin/setup bin/winhost lib/MsiDownload2.so lib/wintrust.so lib/crypt32.so \
  tests/make_sample_product tests/http_fault_server; do
  [ -f "$build/$program" ] || { echo "demo: $build/$program is missing (run make demo, which builds it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-XXXXXX")
server_pid=
cleanup() {
  trap - INT TERM EXIT
  if [ -n "$server_pid" ]; then
    kill -TERM -- "-$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

# The substitute machine: a 64-bit Windows 10, its state, temporary and
# cache folders, the setup lock and the desktop all inside $work.
mkdir -p "$work/machine" "$work/run" "$work/temp" "$work/cache" "$work/desktop" "$work/logs"
chmod 700 "$work/run"
export WINHOST_ROOT=$work/machine XDG_RUNTIME_DIR=$work/run TMPDIR=$work/temp XDG_CACHE_HOME=$work/cache \
  XDG_DESKTOP_DIR=$work/desktop WINHOST_VERSION=10.0 WINHOST_ARCH=amd64 WINHOST_WOW64=1 \
  WINHOST_TRUST_ROOTS=$work/pki/root.pem WINHOST_TRANSCRIPT=$work/transcript.jsonl
if [ -t 0 ] && [ -t 1 ]; then interactive=1 WINHOST_UI=tty; else interactive= WINHOST_UI=script; fi
export WINHOST_UI

say() { printf '%s\n' "$@"; }
fail() { say "" "demo: $*" >&2; exit 1; }
section() { say "" "== $1"; }

section "Tessaly setup demo"
if [ -n "$interactive" ]; then
  say "You are the user: the setup's dialogs appear in this terminal.  Enter or" \
    "the underlined letter presses a button; Esc or c cancels the download."
else
  say "No terminal: the dialogs take scripted answers, and after each run the" \
    "demo prints every box and dialog the setup showed (its transcript)."
fi

section "Preparing: a signing CA, two signed builds of the product, a web server"
"$top/tests/windows/make-test-ca.sh" "$work/pki"
payload=$((3 * 1024 * 1024))  # enough to watch the download for a few seconds
for version in 2.0.6.106 2.0.7.120; do
  "$build/tests/make_sample_product" "$work/products" "unsigned-$version.msi" --version "$version" \
    --payload $payload >/dev/null
  osslsigncode sign -certs "$work/pki/signer.pem" -key "$work/pki/signer-key.pem" -h sha256 \
    -in "$work/products/unsigned-$version.msi" -out "$work/products/Tessaly-$version.msi" >/dev/null
  rm -f "$work/products/unsigned-$version.msi"
done
# The first name a 64-bit Windows 10 asks for.
served=/files/Tessaly20Vx64.msi
mkdir -p "$work/www/files"
publish() { cp "$work/products/Tessaly-$1.msi" "$work/www$served"; }
publish 2.0.6.106
# Its own process group, so that stopping it stops everything it started.
setsid "$build/tests/http_fault_server" --root "$work/www" --throttle "$served" $((1024 * 1024)) \
  >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/server.out" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the web server did not start: $(cat "$work/server.out")"
  sleep 0.1
done
url=$(head -n1 "$work/server.out")files/
[[ $url == http://127.0.0.1:* ]] || fail "the web server did not start: $(cat "$work/server.out")"
say "Signed by \"Marrowby Test Signer\", whose root the machine trusts." \
  "Served at $url (slowed to 1 MiB/s so that the download can be watched)."

# The installed product's version and file, as the machine records them.
product_field() {
  "$build/bin/winhost" products | python3 -c '
import json, sys
rows = [json.loads(line) for line in sys.stdin if line.strip()]
print(rows[0].get(sys.argv[1], "") if len(rows) == 1 else "")' "$1"
}
# expect_version VERSION WHEN: the machine has that build; a person who
# cancelled a dialog simply ends the demo, a scripted run that missed fails.
expect_version() {
  [ "$(product_field Version)" = "$1" ] && return 0
  [ -z "$interactive" ] && fail "build $1 is not installed after $2"
  say "" "Build $1 is not installed after $2 (a dialog was cancelled?).  The demo ends here."
  exit 0
}
transcript_lines=0
# What the setup showed in the last run, from the transcript.
show_transcript() {
  [ -n "$interactive" ] && return 0
  [ -f "$WINHOST_TRANSCRIPT" ] || { say "  (nothing was shown)"; return 0; }
  tail -n +"$((transcript_lines + 1))" "$WINHOST_TRANSCRIPT" | python3 "$top/tools/demo_transcript.py"
  transcript_lines=$(wc -l <"$WINHOST_TRANSCRIPT")
}
# run_setup LOG_NAME ANSWERS: the setup as a user starts it, with a log of the
# product installation.
run_setup() {
  mkdir -p "$work/logs/$1"
  say "  \$ setup /s $url"
  # /l takes a folder that does not begin with '/' (that would be an option).
  (cd "$work/logs" && WINHOST_ANSWERS=$2 "$build/bin/setup" /s "$url" /l "$1")
  show_transcript
  local log=$work/logs/$1/Tessaly20.log
  if [ -f "$log" ]; then
    say "  The product installation was given: $(sed -n 's/.*Command line ==> //p' "$log" | head -n1)"
  fi
}

section "1. First install"
say "The setup downloads the package (the progress dialog shows how far it is)," \
  "checks its signature, then installs it; the product's own dialog welcomes you."
[ -n "$interactive" ] && say "Press Enter on the welcome dialog to install."
run_setup first ""
expect_version 2.0.6.106 "the first install"
location=$(product_field InstallLocation)
say "Installed 2.0.6.106 in $location, a copy kept in its Setup folder for repairs:"
ls "$location/Setup"

section "2. The same build again: a repair"
say "The package is downloaded again; the setup finds the same build installed and" \
  "reinstalls everything, with no question."
run_setup repair ""
expect_version 2.0.6.106 "the repair"

section "3. A newer build: the old one must go first"
publish 2.0.7.120
say "The server now offers build 2.0.7.120.  The setup finds 2.0.6.106 installed" \
  "and asks whether to remove it."
if [ -n "$interactive" ]; then
  say "Answer Yes (y) to replace it, then press Enter on the welcome dialog."
else
  say "The scripted user answers yes."
fi
run_setup replace yes
installed=$(product_field Version)
if [ -n "$interactive" ] && [ "$installed" = 2.0.6.106 ]; then
  say "You kept 2.0.6.106: nothing was installed and the download was deleted."
else
  expect_version 2.0.7.120 "replacing 2.0.6.106"
  say "2.0.6.106 was removed and 2.0.7.120 installed: $(cat "$(product_field InstallLocation)/readme.txt")"
fi

section "What the machine knows: winhost products"
"$build/bin/winhost" products
leftovers=$(find "$work/temp" -mindepth 1 | wc -l)
say "" "Downloads left in the temporary folder: $leftovers.  The demo now stops its" \
  "server and removes its machine."
