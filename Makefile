# The two set-up commands: `make demo` and `make test`. `make bench` runs the benchmarks.
BUILD ?= build
JOBS  ?= $(shell nproc)
export LUMO_BUILD_DIR := $(abspath $(BUILD))

.PHONY: all deps configure build test demo bench clean config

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

clean:
	-@bash scripts/db stop
	rm -rf $(BUILD)
