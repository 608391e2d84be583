# Set-up and everyday commands. Each target installs what it is missing.
#   make run             build and open Scrivlet
#   make test            build and run every test (unit, page, end to end, format)
#   make bench           benchmarks beside their anchors
#   make test-sanitize   unit tests under the address and undefined-behaviour sanitizers
#   make fuzz            every fuzz harness for FUZZ_SECONDS (60) each, FUZZ_JOBS at once (fuzz/run.sh)
#   make install         install into PREFIX (/usr/local), under DESTDIR if set
#   make deb             a Debian package of the build, in build/
#   make clean           remove every build directory and the page's npm packages
#
# Variables:
#   WERROR=1             warnings are errors (CI sets it)
#   CMAKE_FLAGS=...      more arguments for CMake, e.g. CMAKE_FLAGS=-DCMAKE_CXX_FLAGS=-Wshadow

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
SANITIZE_LAYERS ?= text;transforms;tesk;template;processors;app;tools
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
WERROR ?=

werror_flag = -DSCRIVLET_WERROR=$(if $(filter 1 ON on yes true,$(WERROR)),ON,OFF)
$(BUILD)/cmake-args $(BUILD)/build.ninja: \
  cmake_args = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(werror_flag) $(CMAKE_FLAGS)
$(SANITIZE_BUILD)/cmake-args $(SANITIZE_BUILD)/build.ninja: \
  cmake_args = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRIVLET_SANITIZE=ON -DSCRIVLET_DESKTOP=OFF \
    '-DSCRIVLET_LAYERS=$(SANITIZE_LAYERS)' $(werror_flag) $(CMAKE_FLAGS)

PREFIX ?= /usr/local

.PHONY: all build run test bench test-sanitize fuzz install deb deps-build deps-test deps-bench deps-fuzz clean FORCE
.PRECIOUS: %/cmake-args %/build.ninja

all: build

deps-build:
	@scripts/install-deps.sh build
deps-test:
	@scripts/install-deps.sh test
deps-bench:
	@scripts/install-deps.sh bench
deps-fuzz:
	@scripts/install-deps.sh fuzz

# Each build directory records the CMake arguments it was configured with;
# the record is rewritten only when they differ, and then CMake configures
# the directory afresh (a new cache, so flags left out are gone too). The
# same arguments again configure nothing.
%/cmake-args: FORCE
	@mkdir -p $(@D)
	@printf '%s\n' '$(subst ','\'',$(cmake_args))' >$@.new
	@if cmp -s $@.new $@; then rm $@.new; else mv $@.new $@; fi

%/build.ninja: %/cmake-args
	cmake --fresh -S . -B $* $(cmake_args)
	@touch $@

build: deps-build $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-app.sh $(BUILD)/bin/scrivlet

test: deps-test $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

# The format and documentation checks ran with `make test`; here only what
# the sanitizers can catch.
# Locals are kept on the sanitizer's heap "fake stack" (GCC's runtime leaves
# that off, clang's turns it on), so that a use after return is caught and
# the interpreter's stack guard is tested as the fuzz build runs it.
test-sanitize: deps-build $(SANITIZE_BUILD)/build.ninja
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=$${ASAN_OPTIONS:-detect_stack_use_after_return=1} ctest --test-dir $(SANITIZE_BUILD) -j $(JOBS) --output-on-failure -LE 'slow|format|docs'

# Its own clang build in build-fuzz; reproducers land in build-fuzz/findings/.
fuzz: deps-fuzz
	@fuzz/run.sh

# Stripped, as packages install programs; DESTDIR (from the environment or
# the command line) is honoured by cmake --install.
install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)' --strip

deb: build
	cd $(BUILD) && cpack -G DEB

bench: deps-bench build
	@bench/run.sh $(BUILD)

# The page's packages are installed beside its sources (frontend/node_modules);
# frontend/dist is where older trees built the page.
clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) build-fuzz frontend/node_modules frontend/dist
