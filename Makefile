# Short commands for users; CMake does the building.
#   make         build build/dravik and its tools
#   make test    build and run every test
#   make demo    run the sensor against the built-in simulated PLC
#   make windows cross-build build-win/dravik.exe with MinGW-w64
#   make bench   benchmark against the protocol floor (bench/results.md)

BUILD ?= build
CMAKE ?= cmake
# CI builds our code with warnings as errors.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif
CMAKE_ARGS ?=
BUILD_WIN ?= build-win

.PHONY: all setup configure test demo clean windows

all: configure
	$(CMAKE) --build $(BUILD)

setup:
	@sh scripts/setup.sh base

configure: setup
	@$(CMAKE) -S . -B $(BUILD) -G Ninja -DDRAVIK_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j2

demo: all
	@sh scripts/demo.sh $(BUILD)

# Two Release trees, on the patched and on the stock Snap7, then the
# benchmark against the simulated PLC.
BUILD_BENCH ?= build-bench
BUILD_BENCH_STOCK ?= build-bench-stock
.PHONY: bench
bench:
	@sh scripts/setup.sh base bench
	@$(CMAKE) -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF \
	  -DDRAVIK_WERROR=$(WERROR) >/dev/null
	@$(CMAKE) -S . -B $(BUILD_BENCH_STOCK) -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVIK_TESTS=OFF \
	  -DDRAVIK_SNAP7_PATCHES=OFF -DDRAVIK_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build $(BUILD_BENCH) -j2 --target dravik dravik-plcsim dravik-bench dravik-bench-floor
	$(CMAKE) --build $(BUILD_BENCH_STOCK) -j2 --target dravik dravik-bench-floor
	@sh bench/run.sh $(BUILD_BENCH) $(BUILD_BENCH_STOCK)

windows:
	@sh scripts/setup.sh base windows
	@$(CMAKE) -S . -B $(BUILD_WIN) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake --no-warn-unused-cli \
	  -DDRAVIK_TESTS=OFF -DDRAVIK_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build $(BUILD_WIN) --target dravik

clean:
	rm -rf $(BUILD) $(BUILD_WIN)
