# The two commands a new user needs: `make demo` and `make test`.
# Each installs first what it is missing (Debian packages, as root): `make
# build` and `make demo` what building and running need, `make test` what
# the tests need too, `make bench` what the benchmarks need
# (scripts/install-deps.sh, a list a group).

BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_FUZZ ?= build-fuzz
BUILD_TSAN ?= build-tsan
FUZZ_SECONDS ?= 300
FUZZ_WORKERS ?= 1
JOBS       ?= $(shell nproc)
CMAKE_GEN  := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: all deps deps-test deps-bench build demo package test test-sanitize test-tsan fuzz-build fuzz test-fuzz bench clean

all: build

deps:
	@scripts/install-deps.sh build

deps-test:
	@scripts/install-deps.sh test

deps-bench:
	@scripts/install-deps.sh bench

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The sample payroll, made afresh in $(BUILD)/demo.db and liquidated.
demo: build
	@scripts/demo.sh $(BUILD)

# The Debian packages of the install, in $(BUILD) (their check, lintian,
# installing them into a scratch root and running the command from inside,
# is one of the plain build's tests).
package: build
	cd $(BUILD) && cpack -G DEB

# The whole suite on the plain build, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the multi-threaded tests under
# ThreadSanitizer, and each fuzzer for a minute.
# The tests are configured into $(BUILD) once GoogleTest is there, so
# `make test` installs the tests' packages before the build.
test: deps-test
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory test-fuzz

test-sanitize: deps-test
	cmake -S . -B $(BUILD_SAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTARVOS_SANITIZE=address,undefined
	cmake --build $(BUILD_SAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD_SAN) --output-on-failure --no-tests=error -j $(JOBS)

# The tests that run several threads (the liquidation's workers, the C
# interface's bind race), built with ThreadSanitizer (every target, the
# dlopened module too).  A report ends the process with status 66 at once,
# which fails its test.
TSAN_TESTS ?= ^Liquidation|^ManyLoans\.|^Interruption\.|^HostApiBindRace\.
test-tsan: deps-test
	cmake -S . -B $(BUILD_TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_SANITIZE=thread
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
	  ctest --test-dir $(BUILD_TSAN) --output-on-failure --no-tests=error -j $(JOBS) -R '$(TSAN_TESTS)'

# The fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer): the case reader with the module behind it, and
# sequences of the C interface's calls.  `make fuzz` runs each for
# FUZZ_SECONDS with FUZZ_WORKERS processes on a working corpus kept in
# $(BUILD_FUZZ); `make test-fuzz` runs each for a minute on a scratch copy of
# its seeds.
FUZZ_TARGETS ?= case host_api
fuzz-build: deps-test
	CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVOS_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD_FUZZ) -j $(JOBS)

fuzz: fuzz-build
	for target in $(FUZZ_TARGETS); do \
	  tests/fuzz/run-case-fuzzer.sh --target $$target $(BUILD_FUZZ) $(FUZZ_SECONDS) $(FUZZ_WORKERS) || exit 1; \
	done

test-fuzz: fuzz-build
	for target in $(FUZZ_TARGETS); do \
	  tests/fuzz/run-case-fuzzer.sh --target $$target $(BUILD_FUZZ) 60 1 --scratch || exit 1; \
	done

# The benchmarks of bench/README.md (about 30 minutes on 15 cores, as root for the link of network
# namespaces; never part of `make test`).
BUILD_BENCH ?= build-bench
bench: deps-bench
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTARVOS_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bench/run.sh $(BUILD_BENCH)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_TSAN) $(BUILD_BENCH)
