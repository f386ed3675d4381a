#!/usr/bin/env bash
# Checks the Windows programs that `make windows` built: each setup.exe is a
# GUI program of its build's machine with the resources of the product, each
# MsiDownload2.dll exports exactly the eleven entry points and is the one in
# its build's download package, which setup.exe carries as RCDATA 1000, and
# neither needs a runtime DLL of the compiler (libstdc++, libgcc, winpthread).
#   check-windows-build.sh [build-win32 build-win64]
set -uo pipefail
cd "$(dirname "$0")/.."
builds=("${@:-build-win32}")
[ $# -eq 0 ] && builds=(build-win32 build-win64)

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "FAIL: $1"; failed=$((failed + 1)); fi
}

expected_exports=$(printf '%s\n' _Cancel@4 _Download@4 _DownloadExec@4 _Locate@4 _MakeParentPath@4 \
  _MakeRelativePath@4 _Sequence@4 _SetComponentState@4 _SetFeatureState@4 _SetPropertyIndirect@4 \
  _VerifySignature@4)

exports_of() { objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ && NR > 1 {print $NF}' | sort; }
has_line() { grep -qE "$2" <<<"$1"; }
same_stream() { msiinfo extract "$1" "$2" 2>/dev/null | cmp -s - "$3"; }
contains_bytes() { python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' "$1" "$2"; }
lacks_line() { ! grep -qiE "$2" <<<"$1"; }

for build in "${builds[@]}"; do
  case $build in
    *win32*) machine=i386 magic='\(PE32\)' arch=x86 prefix=i686-w64-mingw32 ;;
    *) machine=x86-64 magic='\(PE32\+\)' arch=amd64 prefix=x86_64-w64-mingw32 ;;
  esac
  objdump() { "$prefix-objdump" "$@"; }
  exe=$build/bin/setup.exe dll=$build/bin/MsiDownload2.dll
  for file in "$exe" "$dll"; do
    if [ ! -f "$file" ]; then check "$file exists" false; continue; fi
    headers=$(objdump -p "$file")
    check "$file is a PE file for $machine" has_line "$headers" "file format pei-$machine"
    check "$file has the $machine optional header" has_line "$headers" "Magic.*$magic"
    check "$file imports no runtime DLL of the compiler" lacks_line "$headers" 'DLL Name: (libstdc\+\+|libgcc|libwinpthread|.*mingw)'
  done
  [ -f "$dll" ] && check "$dll exports exactly the eleven entry points" [ "$(exports_of "$dll")" = "$expected_exports" ]
  [ -f "$exe" ] || continue
  check "$exe is a GUI program" has_line "$(objdump -p "$exe")" 'Subsystem.*Windows GUI'

  resources=$("$prefix-windres" -i "$exe" -O rc 2>/dev/null)
  check "$exe: every resource in English (Canada)" lacks_line "$(grep '^LANGUAGE' <<<"$resources" | sort -u)" '^LANGUAGE (([^9]|9[0-9])|9, [^4])'
  check "$exe: manifest asks for the highest available rights" has_line "$resources" 'requestedExecutionLevel level=""highestAvailable"" uiAccess=""false""'
  check "$exe: manifest names the $arch processor" has_line "$resources" "name=\"\"Marrowby.Tessaly.Setup\"\" version=\"\"2.0.6.106\"\" type=\"\"win32\"\" processorArchitecture=\"\"$arch\"\""
  check "$exe: version block 2.0.6.106" has_line "$resources" 'FILEVERSION 2, 0, 6, 106'
  check "$exe: version strings" has_line "$resources" 'VALUE "FileDescription", "Tessaly Setup"'
  check "$exe: icon group 100 of four images" has_line "$resources" 'Has 4 elements'
  check "$exe: string table" has_line "$resources" '1003, "Setup %1"'
  check "$exe: no RCDATA 1001 or 1002" lacks_line "$resources" '^100[12] RCDATA'

  package=$build/download_package/download.msi
  check "$build: the download package is built" [ -f "$package" ]
  [ -f "$package" ] || continue
  check "the download package carries this build's MsiDownload2.dll" same_stream "$package" Binary.Download2 "$dll"
  check "$exe: RCDATA 1000" has_line "$resources" '^1000 RCDATA'
  check "$exe carries the download package byte for byte" contains_bytes "$exe" "$package"
done

echo "windows build: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
