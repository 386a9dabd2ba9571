# The two everyday commands: `make run` and `make test`. Both install missing packages first.
PRESET ?= release
WERROR ?= OFF
JOBS ?= $(shell nproc)
BUILD := build/$(PRESET)
TOOL := $(BUILD)/apps/gyrovue-tool/gyrovue-tool
GYROVUE := $(BUILD)/apps/gyrovue/gyrovue
SCENE := samples/gallery/gallery.cfg

.PHONY: all deps configure build test asan run render-start-view clean format check-format tidy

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

# Opens the viewer on the sample scene; without a display, or with one that cannot be opened,
# renders its start view instead. Only the two programs are built, not the tests.
run: configure
	@cmake --build --preset $(PRESET) -j $(JOBS) --target gyrovue gyrovue-tool
	@if [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(GYROVUE) $(SCENE); \
	elif [ -z "$$DISPLAY" ]; then \
	  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): rendering the start view instead."; \
	  $(MAKE) --no-print-directory render-start-view; \
	elif command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then \
	  echo "Cannot open the display $$DISPLAY: rendering the start view instead."; \
	  $(MAKE) --no-print-directory render-start-view; \
	else \
	  $(GYROVUE) $(SCENE); \
	fi

render-start-view:
	@mkdir -p out && $(TOOL) render $(SCENE) -o out/gallery.png && echo out/gallery.png

# Every tracked C++ file, as .clang-format shapes it.
CXX_FILES = git ls-files -z '*.cpp' '*.cc' '*.h' '*.hpp'

format: deps
	@$(CXX_FILES) | xargs -0 clang-format -i

# Fails on any file that `make format` would change (CI runs it before the builds).
check-format: deps
	@$(CXX_FILES) | xargs -0 clang-format --dry-run -Werror

clean:
	rm -rf build out

# clang-tidy with .clang-tidy over every source the build compiles (headers through them).
tidy: configure
	@scripts/tidy -p $(BUILD)
