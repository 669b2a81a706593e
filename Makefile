# The two set-up commands: `make demo` and `make test`. `make bench` runs the benchmarks.
# `make sanitize` runs the unit and database tests and the fuzz targets under ASan + UBSan (clang,
# build-asan/); `make fuzz` runs every fuzz target for FUZZ_SECONDS (default 60) each.
BUILD ?= build
JOBS  ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PKG_BUILD ?= build-pkg
export JOBS
export LUMO_BUILD_DIR := $(abspath $(BUILD))

.PHONY: all deps configure build test demo bench clean config sanitize fuzz format format-check package package-test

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
	@LUMO_DB_ACCOUNT=tests bash scripts/write-config $(BUILD)/lumo_cy.conf

test: build
	@bash scripts/run-tests

# Only what the demo runs: the client, the demo web server and the signed demo update (which
# brings the update packer); the tests, benchmarks and fuzz programs wait for `make test`.
DEMO_TARGETS := lumo_cy lumo_demo_web lumo_demo_update

demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@bash scripts/demo

bench: build
	@bash scripts/run-bench

sanitize: deps
	@bash scripts/run-sanitizers

fuzz: deps
	@bash scripts/run-fuzz $(FUZZ_SECONDS)

# Debian packages lumo-cy and lumo-cy-tools (CPack), from a build folder of the programs only.
package: deps
	@bash scripts/package $(PKG_BUILD)

# Builds the packages, installs them, checks the installed programs and files, removes them.
package-test: deps
	@bash scripts/package-test $(PKG_BUILD)

# The sources by the root .clang-format: `make format` rewrites them, `make format-check` prints
# the diff of any file that is not formatted and fails.
format: deps
	@bash scripts/format

format-check: deps
	@bash scripts/format --check

clean:
	-@bash scripts/db stop
	-@LUMO_BUILD_DIR=$(abspath build-asan) bash scripts/db stop
	rm -rf $(BUILD) build-asan $(PKG_BUILD)
