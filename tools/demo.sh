#!/usr/bin/env bash
# The main job: run the setup in the terminal against what exists so far.
#
# Not there yet: the download package, the download stage and the install
# stage.  Until they are, the demo shows the parts that run for real: the
# usage box, the setup lock, and the honest report of the missing stages.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$(mktemp -d /tmp/tessaly-demo-XXXXXX)
trap 'rm -rf "$root"' EXIT
export WINHOST_ROOT="$root/machine" XDG_RUNTIME_DIR="$root/run" XDG_DESKTOP_DIR="$root/desktop"
mkdir -p "$WINHOST_ROOT" "$XDG_RUNTIME_DIR" "$XDG_DESKTOP_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if [ -t 0 ]; then export WINHOST_UI=tty; else export WINHOST_UI=script; fi
export WINHOST_TRANSCRIPT="$root/transcript.jsonl"

step() { echo; echo "== $1"; echo "   \$ ${*:2}"; "${@:2}" || true; }

cat <<'TXT'
Tessaly setup demo

Not there yet: the download package and the download and install stages.
This demo runs what exists: the setup executable's command line, its
messages and the machine-wide setup lock, on a private substitute machine.
TXT
step "The usage box" "$build/bin/setup" /?
step "Another setup holds the lock: one error box" \
  "$build/bin/winhost" hold-mutex 'Global\_MSISETUP_{2956EBA1-9B5A-4679-8618-357136DA66CA}' -- "$build/bin/setup"
step "A plain run: the stages that do not exist yet say so" "$build/bin/setup"
echo
echo "== What the user saw (transcript of every box):"
cat "$WINHOST_TRANSCRIPT" 2>/dev/null || echo "(no boxes)"
