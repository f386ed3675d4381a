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
  libglib2.0-dev valgrind python3

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build asan test test-host test-asan windows-check demo clean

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

# The system's own code (everything outside platform/host) must build for
# Windows: compiled for i686 with mingw-w64, syntax only until the Windows
# backend exists.
windows-check: deps
	tools/check-windows-build.sh

test: windows-check test-host test-asan

demo: build
	tools/demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
