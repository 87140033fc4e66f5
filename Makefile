# Corvina: build, run and test.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release
# Tests run under ThreadSanitizer: the ones that exercise the search threads.
TSAN_TESTS ?= Thread
# Package installs need root; elsewhere go through sudo.
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
# The build step's parallelism. "make test" builds the configurations side by
# side and empties it, so that every build shares the one pool of JOBS.
BUILD_JOBS ?= -j $(JOBS)
# Tests never read the terminal (CI has no standard input).
CTEST = ctest --output-on-failure -j $(JOBS)
# ThreadSanitizer needs a fixed memory layout on kernels with wide address
# randomisation; setarch -R turns the randomisation off for the test run.
NO_ASLR := $(shell setarch $$(uname -m) -R true >/dev/null 2>&1 && echo setarch $$(uname -m) -R)

.PHONY: all build run test deps x86-64 i386 asan tsan debug debug-build debug-test bench format clean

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

# The deliverables are optimised by a profile: an instrumented build of the
# engine searches the bench positions (build/<arch>-train), and build/<arch>
# is compiled with the profile it wrote (build/<arch>-profile), made afresh
# on every run so that it never goes stale.
PGO_TRAINING = bench_search --signature 7
define profiled_build
	cmake -S . -B build/$(1)-train $(CMAKE_FLAGS) -DCORVINA_ARCH=$(1) -DCORVINA_TESTS=OFF \
	  -DCORVINA_PGO=generate -DCORVINA_PGO_DIR=$(CURDIR)/build/$(1)-profile
	+cmake --build build/$(1)-train $(BUILD_JOBS) --target bench_search
	rm -rf build/$(1)-profile
	build/$(1)-train/$(PGO_TRAINING) >/dev/null
	cmake -S . -B build/$(1) $(CMAKE_FLAGS) -DCORVINA_ARCH=$(1) \
	  -DCORVINA_PGO=use -DCORVINA_PGO_DIR=$(CURDIR)/build/$(1)-profile
	+cmake --build build/$(1) $(BUILD_JOBS)
endef

x86-64:
	$(call profiled_build,x86-64)

i386:
	$(call profiled_build,i386)

asan:
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVINA_SANITIZE=address
	+cmake --build build/asan $(BUILD_JOBS)

tsan:
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVINA_SANITIZE=thread
	+cmake --build build/tsan $(BUILD_JOBS)

# Debug build type: no optimisation, and the invariant checks of
# board/assertions.h on (every move made and unmade is compared with a full
# recalculation). Its unit tests run the bounded perft and search cases.
DEBUG_TESTS ?= Perft|MakeMove|MovePicker|TranspositionTable|PositionCheck|SearchRules
debug: debug-test
debug-build:
	cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug
	+cmake --build build/debug $(BUILD_JOBS) --target unit_tests
debug-test: debug-build
	cd build/debug/tests && ./unit_tests --gtest_brief=1 --gtest_filter='*$(subst |,*:*,$(DEBUG_TESTS))*' </dev/null

build: x86-64 i386

# Both benchmarks on the optimised x86-64 engine, with the node signature.
bench: x86-64
	build/x86-64/bench_perft
	build/x86-64/bench_search --signature
	build/x86-64/bench_search

# Formats every source file in place with .clang-format (the generated
# bitbase data excepted).
format:
	git ls-files '*.cpp' '*.h' ':!search/kpk_bitbase_data.cpp' | xargs clang-format -i

run: x86-64
	./build/x86-64/corvina

test: deps
	$(MAKE) -j $(JOBS) BUILD_JOBS= build asan tsan debug-build
	cd build/x86-64 && $(CTEST) </dev/null
	cd build/i386 && $(CTEST) </dev/null
	cd build/asan && $(CTEST) </dev/null
	cd build/tsan && $(NO_ASLR) $(CTEST) -R '$(TSAN_TESTS)' </dev/null
	$(MAKE) debug-test

clean:
	rm -rf build
