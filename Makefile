# Corvina: build, run and test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Tests run under ThreadSanitizer: the ones that exercise the search threads.
TSAN_TESTS ?= Thread
# Package installs need root; elsewhere go through sudo.
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
# Tests never read the terminal (CI has no standard input).
CTEST = ctest --output-on-failure -j $(JOBS)
# ThreadSanitizer needs a fixed memory layout on kernels with wide address
# randomisation; setarch -R turns the randomisation off for the test run.
NO_ASLR := $(shell setarch $$(uname -m) -R true >/dev/null 2>&1 && echo setarch $$(uname -m) -R)

.PHONY: all build run test deps x86-64 i386 asan tsan clean

all: build

deps:
	@missing=""; \
	for p in cmake g++ g++-multilib googletest make pgn-extract; do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

x86-64:
	cmake -S . -B build/x86-64 $(CMAKE_FLAGS) -DCORVINA_ARCH=x86-64
	cmake --build build/x86-64 -j $(JOBS)

i386:
	cmake -S . -B build/i386 $(CMAKE_FLAGS) -DCORVINA_ARCH=i386
	cmake --build build/i386 -j $(JOBS)

asan:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVINA_SANITIZE=address
	cmake --build build/asan -j $(JOBS)

tsan:
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVINA_SANITIZE=thread
	cmake --build build/tsan -j $(JOBS)

build: x86-64 i386

run: x86-64
	./build/x86-64/corvina

test: deps
	$(MAKE) build asan tsan
	cd build/x86-64 && $(CTEST) </dev/null
	cd build/i386 && $(CTEST) </dev/null
	cd build/asan && $(CTEST) </dev/null
	cd build/tsan && $(NO_ASLR) $(CTEST) -R '$(TSAN_TESTS)' </dev/null

clean:
	rm -rf build
