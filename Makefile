# The two set-up commands: `make demo` and `make test`. `make bench` runs the benchmarks.
# `make sanitize` runs the unit and database tests and the fuzz targets under ASan + UBSan (clang,
# build-asan/); `make fuzz` runs every fuzz target for FUZZ_SECONDS (default 60) each.
BUILD ?= build
JOBS  ?= $(shell nproc)
FUZZ_SECONDS ?= 60
export JOBS
export LUMO_BUILD_DIR := $(abspath $(BUILD))

.PHONY: all deps configure build test demo bench clean config sanitize fuzz

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# Configuration file for tests and benchmarks (the database account comes from scripts/db).
config: build
	@bash scripts/write-config $(BUILD)/lumo_cy.conf

test: build
	@bash scripts/run-tests

demo: build
	@bash scripts/demo

bench: build
	@bash scripts/run-bench

sanitize: deps
	@bash scripts/run-sanitizers

fuzz: deps
	@bash scripts/run-fuzz $(FUZZ_SECONDS)

clean:
	-@bash scripts/db stop
	-@LUMO_BUILD_DIR=$(abspath build-asan) bash scripts/db stop
	rm -rf $(BUILD) build-asan
