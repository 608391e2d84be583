# Set-up and everyday commands. Each target installs what it is missing.
#   make run             build and open Scrivlet
#   make test            build and run every test (unit, page, end to end)
#   make bench           benchmarks beside their anchors
#   make test-sanitize   unit tests under the address and undefined-behaviour sanitizers
#   make fuzz            every fuzz harness for FUZZ_SECONDS (60) each, FUZZ_JOBS at once (fuzz/run.sh)

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test bench test-sanitize fuzz deps-build deps-test deps-bench deps-fuzz clean

all: build

deps-build:
	@scripts/install-deps.sh build
deps-test:
	@scripts/install-deps.sh test
deps-bench:
	@scripts/install-deps.sh bench
deps-fuzz:
	@scripts/install-deps.sh fuzz

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIVLET_WERROR=ON $(CMAKE_FLAGS)

build: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app.sh $(BUILD)/bin/scrivlet

test: deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-sanitize: deps-build
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRIVLET_SANITIZE=ON \
	  -DSCRIVLET_WERROR=ON -DSCRIVLET_DESKTOP=OFF -DSCRIVLET_LAYERS="text;tesk;template;processors;app;tools"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) -j $(JOBS) --output-on-failure -LE slow

# Its own clang build in build-fuzz; reproducers land in build-fuzz/findings/.
fuzz: deps-fuzz
	@fuzz/run.sh

bench: deps-bench build
	@bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz
