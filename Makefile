# Entry points for people: `make demo`, `make test`; see README.md.
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
RELEASE_BUILD := build-release
JOBS ?= $(shell nproc)

.PHONY: all deps test-deps bench-deps build test demo run install bench fuzz clean

all: build

# The Debian packages of each use (scripts/install-deps says which).
deps:
	@scripts/install-deps build
test-deps:
	@scripts/install-deps test
bench-deps:
	@scripts/install-deps bench

# The tool alone. A build directory that `make test` has set up holds the
# tests too; only the tool is built here all the same.
build: deps
	@[ -f $(BUILD)/build.ninja ] || \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTPLFORGE_TESTS=OFF
	ninja -C $(BUILD) tplforge

# The suite, again as user nobody when run as root, the suite of the
# sanitizer build, then short fuzz runs.
test: test-deps
	@grep -qs '^TPLFORGE_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt || \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTPLFORGE_TESTS=ON
	ninja -C $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@scripts/test-as-nobody $(BUILD)
	@[ -f $(ASAN_BUILD)/build.ninja ] || \
	  cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTPLFORGE_SANITIZE=ON
	ninja -C $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)
	@scripts/fuzz-smoke

demo: build
	@scripts/demo $(BUILD)/tplforge

run: build
	@$(BUILD)/tplforge $(ARGS)

# An optimised build of its own, installed without its symbol table and
# debug information.
install: deps
	@[ -f $(RELEASE_BUILD)/build.ninja ] || \
	  cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPLFORGE_TESTS=OFF
	ninja -C $(RELEASE_BUILD) tplforge
	install -d $(DESTDIR)$(PREFIX)/bin
	install -s -m 0755 $(RELEASE_BUILD)/tplforge $(DESTDIR)$(PREFIX)/bin/tplforge

bench: bench-deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPLFORGE_BENCH=ON \
	  -DTPLFORGE_TESTS=OFF
	ninja -C build-bench
	@scripts/bench build-bench

fuzz: test-deps
	@scripts/fuzz-smoke $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) build-bench build-fuzz
