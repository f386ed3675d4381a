#!/usr/bin/env bash
# Compiles the system's own code with mingw-w64 for i686 (syntax only), so that
# nothing outside platform/ depends on the host.
set -euo pipefail
cd "$(dirname "$0")/.."
compiler=i686-w64-mingw32-g++
command -v "$compiler" >/dev/null || { echo "$compiler is missing"; exit 1; }
mapfile -t sources < <(find common setup package custom_actions download_package -name '*.cpp' 2>/dev/null | sort)
failed=0
for source in "${sources[@]}"; do
  if ! "$compiler" -std=c++20 -fsyntax-only -Wall -Iplatform/include -I. "$source"; then
    echo "windows build: $source does not compile"
    failed=1
  fi
done
echo "windows build: ${#sources[@]} files checked"
exit $failed
