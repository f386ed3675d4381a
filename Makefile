# The two commands of the project: `make demo` and `make test`.  Both install
# the Debian packages they need on a fresh machine, build, and run.

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_SECONDS ?= 60

DEBIAN_PACKAGES := cmake ninja-build g++ pkg-config make libgtest-dev \
  libmsi-dev msitools wixl libgcab-dev gcab libgsf-1-dev libcurl4-openssl-dev curl \
  libssl-dev openssl osslsigncode ca-certificates g++-mingw-w64-i686 gcc-mingw-w64-x86-64 \
  g++-mingw-w64-x86-64 wine64 xvfb xauth libglib2.0-dev zlib1g-dev valgrind python3

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build asan test test-host test-asan windows windows-check windows-signing-test windows-wine-test demo clean

all: build

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALY_SANITIZE=ON \
	  -DTESSALY_FUZZ_SECONDS=$(FUZZ_SECONDS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-host: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE fuzz

test-asan: asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The Windows programs, cross-built with mingw-w64: build-win32/bin/ (i686,
# the product) and build-win64/bin/ (x86-64).  SIGN_CERT and SIGN_KEY (PEM
# files) sign them; SIGN_TIMESTAMP_URL adds an RFC 3161 timestamp.
WINDOWS_SIGNING := -DTESSALY_SIGN_CERT="$(SIGN_CERT)" -DTESSALY_SIGN_KEY="$(SIGN_KEY)" \
  -DTESSALY_SIGN_TIMESTAMP_URL="$(SIGN_TIMESTAMP_URL)"

windows: deps
	@if [ -n "$(SIGN_CERT)" ] && [ -n "$(SIGN_KEY)" ]; then echo "windows: signing with $(SIGN_CERT)"; \
	elif [ -n "$(SIGN_CERT)$(SIGN_KEY)" ]; then echo "windows: signing needs both SIGN_CERT and SIGN_KEY"; exit 1; \
	else echo "windows: not signed (give SIGN_CERT and SIGN_KEY to sign)"; fi
	cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake --no-warn-unused-cli $(WINDOWS_SIGNING) >/dev/null
	cmake --build build-win32 -j $(JOBS)
	cmake -S . -B build-win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86_64.cmake --no-warn-unused-cli $(WINDOWS_SIGNING) >/dev/null
	cmake --build build-win64 -j $(JOBS)

# What the Windows programs must be: machine, GUI subsystem, exports,
# resources, no runtime DLL.
windows-check: windows
	tools/check-windows-build.sh

# Release signing, with a throwaway PKI and a local time-stamp server; the
# host's trust service judges the signatures.
windows-signing-test: windows build
	tests/windows/signing_test.sh $(BUILD)

# The x86-64 build under Wine (the wine64 loader, a 64-bit prefix, xvfb-run):
# its download package installed directly against a local web server.
windows-wine-test: windows
	tests/windows/wine_smoke_test.sh build-win64

test: windows-check test-host windows-signing-test windows-wine-test test-asan

demo: build
	tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-win32 build-win64
