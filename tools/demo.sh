#!/usr/bin/env bash
# The main job: run the setup against what exists so far, in the terminal.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
echo "Tessaly setup demo"
echo
echo "Not there yet: the download stage and the install stage.  The setup"
echo "executable starts, reads its command line and probes the setup lock;"
echo "downloading and installing the product come in later."
if [ -x "$build/bin/setup" ]; then
  echo
  echo "Running: $build/bin/setup /?"
  "$build/bin/setup" /?
else
  echo "The setup executable is not built yet."
fi
