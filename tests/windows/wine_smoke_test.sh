#!/usr/bin/env bash
# Smoke test of the x86-64 Windows build under Wine: the download package and
# setup.exe that `make windows` built run against an installer service, a
# download service and a trust service that no one here wrote.  Only paths without a modal box
# run (a box would wait for a click that never comes), each Wine step under a
# timeout.  Trust verdicts are the host build's tests: Wine accepts
# signatures from untrusted roots.
#   wine_smoke_test.sh [BUILD_WIN64 [HOST_BUILD]]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
win_build=$(cd "${1:-$top/build-win64}" && pwd)

# Everything runs on one X server of its own.
if [ -z "${TESSALY_WINE_INSIDE_XVFB:-}" ]; then
  exec timeout 1200 xvfb-run -a -s "-screen 0 1024x768x24" env TESSALY_WINE_INSIDE_XVFB=1 "$0" "$win_build"
fi

wine=$(dpkg -L wine64 2>/dev/null | grep -m1 '/wine64$')
[ -x "$wine" ] || { echo "wine smoke test: the wine64 loader is missing (apt-get install wine64)"; exit 1; }
wineserver=$(dirname "$wine")/wineserver
package=$win_build/download_package/download.msi
setup_exe=$win_build/bin/setup.exe
for file in "$package" "$setup_exe"; do
  [ -f "$file" ] || { echo "wine smoke test: $file is missing (make windows)"; exit 1; }
done

work=$(mktemp -d /tmp/tessaly-wine-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  timeout 60 "$wineserver" -k 2>/dev/null
  # TESSALY_WINE_KEEP=1 keeps the prefix and the logs for a look afterwards.
  if [ -n "${TESSALY_WINE_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else echo "  FAIL: $1"; failed=$((failed + 1)); fi
}
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }
# run_wine SECONDS PROGRAM ARGS...: a Wine step that must end by itself.
# Its exit status is left in $status (Wine keeps only the low 8 bits).
status=0
run_wine() {
  local limit=$1
  shift
  timeout "$limit" "$wine" "$@" >>"$work/wine.out" 2>&1
  status=$?
  timeout 60 "$wineserver" -w
  if [ $status -eq 124 ]; then
    echo "  FAIL: $(basename "$1") did not end within $limit s (a box waiting for a click?)"
    failed=$((failed + 1))
  fi
}
exits_with() { [ "$status" -eq "$1" ]; }
installer_failure=$((1603 & 0xFF))
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
drive_c=$WINEPREFIX/drive_c
log_of() { { tr -d "\r" <"$drive_c/$1"; } 2>/dev/null; }
has() { grep -qF -- "$2" <<<"$1"; }
lacks() { ! grep -qF -- "$2" <<<"$1"; }

step "A 64-bit Wine prefix"
run_wine 300 wineboot --init
check "the prefix boots" [ -d "$drive_c/windows/system32" ]

step "A signed sample product and a web server"
"$here/make-test-ca.sh" "$work/pki"
mkdir -p "$work/product" "$work/www/files-v" "$work/www/files-vx64" "$work/www/empty" "$work/www/unsigned"
echo "Tessaly sample file" >"$work/product/readme.txt"
cp "$here/product.wxs" "$work/product/"
(cd "$work/product" && wixl -a x64 -o product.msi product.wxs) >>"$work/wine.out" 2>&1
osslsigncode sign -certs "$work/pki/signer.pem" -key "$work/pki/signer-key.pem" -h sha256 \
  -in "$work/product/product.msi" -out "$work/product/signed.msi" >>"$work/wine.out" 2>&1
check "the sample product is built and signed" [ -s "$work/product/signed.msi" ]
cp "$work/product/signed.msi" "$work/www/files-v/Tessaly20V.msi"
cp "$work/product/signed.msi" "$work/www/files-vx64/Tessaly20Vx64.msi"
cp "$work/product/product.msi" "$work/www/unsigned/Tessaly20V.msi"
python3 "$here/files_server.py" "$work/www" "$work/requests.log" >"$work/server.port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/server.port" ] && break; sleep 0.1; done
port=$(head -1 "$work/server.port")
check "the web server listens" [ -n "$port" ]
url="http://127.0.0.1:$port"

# ---- The download package, installed directly with Wine's installer -------

# install_download_package NAME LOCATION: the download properties on the
# command line, as the setup writes them on a 64-bit system.
install_download_package() {
  local name=$1 location=$2
  mkdir -p "$drive_c/downloads/$name"
  run_wine 120 msiexec /i "$(windows_path "$package")" /qn /l*v "C:\\$name.log" \
    DOWNLOADNAME="Tessaly 2.0" DOWNLOADPATH="$location" DOWNLOADTARGET="C:\\downloads\\$name\\Tessaly20.msi" \
    DOWNLOADFILE_1=Tessaly20Vx64.msi DOWNLOADFILE_2=Tessaly20V.msi DOWNLOADFILE_3=Tessaly20W.msi
}

# check_rejected LOG: the installation failed and named no signer.
check_rejected() {
  check "the installation fails" exits_with "$installer_failure"
  check "the installer logs no success" lacks "$1" "INSTALL. Return value 1."
  check "no signer is recorded" lacks "$1" "VerifiedSubject = "
}

step "Download package: a candidate search that finds the second name"
folder=$(windows_path "$work/www/files-v/")
install_download_package search "$folder"
log=$(log_of search.log)
check "the first candidate is not found" has "$log" "Did not find Tessaly 2.0 at ${folder}Tessaly20Vx64.msi"
check "the second candidate is found" has "$log" "Found Tessaly 2.0 at ${folder}Tessaly20V.msi"
check "the third candidate is not tried" lacks "$log" "Tessaly20W.msi at"
check "DOWNLOADFILE is the second name" has "$log" "Property(S): DOWNLOADFILE = Tessaly20V.msi"
check "the signer is named" has "$log" "Property(S): VerifiedSubject = Marrowby Test Signer"
check "the signature is reported" has "$log" 'Verify C:\downloads\search\Tessaly20.msi - signed but not countersigned'
check "the installation succeeds" exits_with 0
check "the installer logs success" has "$log" "INSTALL. Return value 1."
check "the package lies at DOWNLOADTARGET" cmp -s "$drive_c/downloads/search/Tessaly20.msi" "$work/product/signed.msi"

step "Download package: a 404 for every candidate"
install_download_package missing "$url/empty/"
log=$(log_of missing.log)
requests=$(cat "$work/requests.log" 2>/dev/null)
check "the server answers 404 for the first candidate" has "$requests" "GET /empty/Tessaly20Vx64.msi 404"
check "the library looks for the product" has "$log" "Locating Tessaly 2.0"
check_rejected "$log"
if has "$log" "Found Tessaly 2.0 at $url/empty/Tessaly20Vx64.msi"; then
  echo "  note: Wine's download service delivers the 404 page as the file; the signature check rejects it"
fi

step "Download package: an unsigned package"
folder=$(windows_path "$work/www/unsigned/")
install_download_package unsigned "$folder"
log=$(log_of unsigned.log)
check "the unsigned package is found" has "$log" "Found Tessaly 2.0 at ${folder}Tessaly20V.msi"
check "the signature check fails the action" lacks "$log" "VerifySignature. Return value 1."
check_rejected "$log"

# ---- setup.exe: install, repair, administrative install ---------------------

# setup.exe downloads from its own location, http://downloads.marrowby.example/
# files/: Wine's installer cannot validate a changed Property row, so the
# location of /s never reaches the download package there.  Wine's download
# service reaches it through the local server as its proxy.  The server
# offers the product under the first candidate name: Wine's download service
# takes a 404 page for the file itself.
default_location=http://downloads.marrowby.example/files/
mkdir -p "$work/www/files"
cp "$work/product/signed.msi" "$work/www/files/Tessaly20Vx64.msi"
temp_folder=$(compgen -G "$drive_c/users/*/Temp" | grep -v /Public/ | head -1)
check "the prefix has a temporary folder" [ -n "$temp_folder" ]
program_folder="$drive_c/Program Files/Tessaly"
no_file() { ! compgen -G "$1" >/dev/null; }
run_setup() { http_proxy=$url run_wine 120 "$setup_exe" "$@"; }
# check_setup_run LOG: what every run of setup.exe shows.
check_setup_run() {
  check "setup.exe ends with exit code 0" exits_with 0
  check "the package is downloaded over http" has "$(cat "$work/requests.log")" \
    "GET http://downloads.marrowby.example:80/files/Tessaly20Vx64.msi 200"
  check "the temporary download package is gone" no_file "$temp_folder/????????-????-????-????-????????????.msi"
}
# check_cached LOG: the package kept for repairs, and where the download went.
check_cached() {
  check "the download location is CABSOURCE" has "$1" "Property(S): CABSOURCE = $default_location"
  check "a copy of the package is kept in the Setup folder" cmp -s "$program_folder/Setup/Tessaly20.msi" "$work/product/signed.msi"
  if [ -f "$temp_folder/Tessaly20.msi" ]; then
    echo "  note: the download stays in the temporary folder: Wine's installer refuses the source registration"
  fi
}

step "setup.exe: first install"
: >"$work/requests.log"
run_setup /l 'C:\setup-install.log'
log=$(log_of setup-install.log)
check_setup_run "$log"
check "the product installs" has "$log" "INSTALL. Return value 1."
check "the product's file is there" [ -f "$program_folder/readme.txt" ]
check_cached "$log"

step "setup.exe: repair"
: >"$work/requests.log"
run_setup /l 'C:\setup-repair.log'
log=$(log_of setup-repair.log)
check_setup_run "$log"
check "the product is reinstalled" has "$log" "Property(S): REINSTALL = ALL"
check "with the repair modes" has "$log" "Property(S): REINSTALLMODE = vamus"
check "the repair succeeds" has "$log" "INSTALL. Return value 1."
check_cached "$log"

# Wine's installer has no administrative installation (its own msiexec /a
# fails alike): the log shows that setup.exe asked for one, and the run ends
# without a box.
step "setup.exe: administrative install"
: >"$work/requests.log"
run_setup /a /l 'C:\setup-admin.log'
log=$(log_of setup-admin.log)
check_setup_run "$log"
check "the installation is administrative" grep -qE "Action start [0-9:]+: ADMIN\." <<<"$log"

step "done"
echo "wine smoke test: $passed passed, $failed failed ($((SECONDS - started)) s)"
[ "$failed" -eq 0 ]
