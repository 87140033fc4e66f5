# Corvina: build, run and test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Tests run under ThreadSanitizer: the ones that exercise the search threads.
TSAN_TESTS ?= Thread

.PHONY: all build run test deps x86-64 i386 asan tsan clean

all: build

deps:
	@missing=""; \
	for p in cmake g++ g++-multilib googletest make; do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build/%/CMakeCache.txt:
	@true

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
	cd build/x86-64 && ctest --output-on-failure -j $(JOBS)
	cd build/i386 && ctest --output-on-failure -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)'

clean:
	rm -rf build
