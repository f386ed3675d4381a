#!/usr/bin/env bash
# tools/demo.sh without a terminal, as `make demo </dev/null | cat` runs it:
# the three runs happen and are told, the machine ends with the newer build,
# and nothing is left running or on disk.  Then the same demo stopped by
# Ctrl+C during the first download: it cleans up just the same.
#   demo_test.sh BUILD
set -uo pipefail
set -m  # the demo runs in a process group of its own, as at a terminal
top=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/tessaly-demo-test-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1"; failed=$((failed + 1)); fi
}
has() { grep -qF -- "$2" "$1"; }
# Lines of FILE that contain TEXT.
count() { grep -cF -- "$2" "$1"; }
no_process_naming() { ! pgrep -f -- "$1" >/dev/null; }
refused() { ! curl -s -o /dev/null --max-time 5 "$1"; }

# Nothing of a demo whose temporary folder was TMP remains: no file, no
# process naming it, and its server's address answers no more.
check_cleaned() {  # check_cleaned NAME TMP OUTPUT
  check "$1: its folder is removed" [ -z "$(ls -A "$2")" ]
  check "$1: no process of it is left" no_process_naming "$2"
  local url
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/files/' "$3" | head -n1)
  check "$1: it named its server" [ -n "$url" ]
  check "$1: its server is stopped" refused "$url"
}

# The whole demo, no terminal.
mkdir -p "$scratch/whole"
out=$scratch/whole.out
TMPDIR=$scratch/whole "$top/tools/demo.sh" "$build" </dev/null 2>&1 | cat >"$out"
check "the demo exits 0" [ "${PIPESTATUS[0]}" -eq 0 ]
url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/files/' "$out" | head -n1)
check "the download dialog shows the download live" [ "$(count "$out" "[progress] Download")" -ge 3 ]
check "the first install passes the download location" \
  has "$out" "The product installation was given:  CABSOURCE=\"$url\""
check "the second run repairs" \
  has "$out" "The product installation was given: REINSTALL=ALL REINSTALLMODE=vamus CABSOURCE=\"$url\""
check "the removal prompt names the installed build and is answered yes" \
  bash -c "grep -A3 -F '[messagebox] Setup Tessaly 2.0' '$out' | grep -qF -- '-> yes'"
check "the newer build ends installed" has "$out" '"Version":"2.0.7.120"'
check "one product is registered" [ "$(grep -c '"ProductCode"' "$out")" -eq 1 ]
check "no download is left behind" has "$out" "Downloads left in the temporary folder: 0."
check "nothing is reported as failed" bash -c "! grep -q '^demo:' '$out'"
check_cleaned "the whole demo" "$scratch/whole" "$out"

# Ctrl+C (SIGINT to the demo's process group) during the first download.
mkdir -p "$scratch/stopped"
out=$scratch/stopped.out
TMPDIR=$scratch/stopped "$top/tools/demo.sh" "$build" </dev/null >"$out" 2>&1 &
demo=$!
for _ in $(seq 600); do
  ls "$scratch"/stopped/*/temp/*.msi >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
check "the first download was under way" has "$out" "== 1. First install"
kill -INT -- "-$demo"
wait "$demo"
check "Ctrl+C ends the demo with the interrupt's status" [ $? -eq 130 ]
check "Ctrl+C came before the first install ended" bash -c "! grep -q '^Installed 2.0.6.106' '$out'"
check_cleaned "the stopped demo" "$scratch/stopped" "$out"

[ $failed -eq 0 ] || { echo "--- output of the last demo:"; cat "$out"; }
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
