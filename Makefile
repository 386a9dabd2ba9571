# The two everyday commands: `make run` and `make test`. Both install missing packages first.
PRESET ?= release
WERROR ?= OFF
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)
TOOL := $(BUILD)/apps/gyrovue-tool/gyrovue-tool

.PHONY: all deps configure build test asan run clean format

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -DGYROVUE_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

asan:
	@$(MAKE) --no-print-directory test PRESET=asan

run: build
	@$(TOOL) --version

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build out
