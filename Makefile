# Entry points for people: `make demo`, `make test`; see README.md.
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build test demo run install bench fuzz clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTPLFORGE_SANITIZE=ON

test: build $(ASAN_BUILD)/build.ninja
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	ninja -C $(ASAN_BUILD)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)
	@scripts/fuzz-smoke

demo: build
	@scripts/demo $(BUILD)/tplforge

run: build
	@$(BUILD)/tplforge $(ARGS)

install: build
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 0755 $(BUILD)/tplforge $(DESTDIR)$(PREFIX)/bin/tplforge

bench: deps
	@TPLFORGE_BENCH_DEPS=1 scripts/install-deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTPLFORGE_BENCH=ON
	ninja -C build-bench
	@scripts/bench build-bench

fuzz: deps
	@scripts/fuzz-smoke $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
