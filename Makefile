# Short commands for users; CMake does the building.
#   make         build build/dravik and its tools
#   make test    build and run every test (check, sanitize, fuzz-smoke)
#   make check   the native and Windows test suites alone
#   make demo    run the sensor against the built-in simulated PLC
#   make windows cross-build build-win/dravik.exe with MinGW-w64
#   make package build out/dravik_<version>_amd64.deb and out/dravik-<version>-win64.zip
#   make bench   benchmark against the protocol floor (bench/results.md)
#   make sanitize    build with ASan+UBSan in build-asan and run every test
#   make fuzz        run each fuzz target FUZZ_SECONDS (clang, build-fuzz)
#   make fuzz-smoke  the same for a few seconds each
#   make fuzz-coverage  the wire fuzzer's line coverage of Snap7 over its corpus
#   make wire-seeds  record the wire fuzzer's seeds from real conversations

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
PACKAGES ?= out
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
# A finding stops the program with this status, in the tests and in every
# program they start.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:exitcode=86:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86

.PHONY: all setup configure test check demo clean windows sanitize fuzz fuzz-smoke fuzz-build \
  windows-suite package fuzz-coverage wire-seeds

all: configure
	$(CMAKE) --build $(BUILD)

setup:
	@sh scripts/setup.sh base

configure: setup
	@$(CMAKE) -S . -B $(BUILD) -G Ninja -DDRAVIK_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

# Every test: the native and Windows suites, the same suite again on the
# sanitized build, and a few seconds of each fuzzer.
test: check
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz-smoke

# The native and Windows suites alone, with lintian for the package's test
# and Nagios 4 for the plugin's test under a real monitoring core (where it
# cannot be installed, that test says so and is skipped, except on CI).
check: all windows-suite
	@sh scripts/setup.sh package
	@sh scripts/setup.sh monitor || [ "$(CI)" != true ]
	ctest --test-dir $(BUILD) --output-on-failure -j2

# The Windows suite (dravik.exe under Wine) runs in the same ctest when the
# exe can be built. Where the cross toolchain or Wine cannot be installed, a
# developer's run says so and leaves it out; a CI run fails.
windows-suite: all
	@if $(MAKE) --no-print-directory windows; then \
	  $(CMAKE) -S . -B $(BUILD) -DDRAVIK_WINDOWS_EXE=$(CURDIR)/$(BUILD_WIN)/dravik.exe >/dev/null; \
	elif [ "$(CI)" = true ]; then \
	  echo "test: dravik.exe could not be built (see above); the Windows tests cannot run" >&2; \
	  exit 1; \
	else \
	  echo "test: dravik.exe could not be built (see above): SKIPPING the Windows tests" >&2; \
	  $(CMAKE) -S . -B $(BUILD) -DDRAVIK_WINDOWS_EXE= >/dev/null; \
	fi

# Builds only the two programs the demo runs, not the tests.
demo: configure
	$(CMAKE) --build $(BUILD) --target dravik dravik-plcsim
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

# Both packages through CPack, from the native and the Windows tree; the
# zip's contents checked (packaging/zip-test.sh).
package: all windows
	@mkdir -p $(PACKAGES)
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(PACKAGES) >/dev/null
	cd $(BUILD_WIN) && cpack -G ZIP -B $(CURDIR)/$(PACKAGES) >/dev/null
	@rm -rf $(PACKAGES)/_CPack_Packages
	@sh packaging/zip-test.sh $(PACKAGES)/$$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$$/\1/p' \
	  $(BUILD_WIN)/CPackConfig.cmake).zip
	@ls -l $(PACKAGES)/*.deb $(PACKAGES)/*.zip

sanitize:
	@sh scripts/setup.sh base sanitize
	@sh scripts/setup.sh monitor || [ "$(CI)" != true ]
	@$(CMAKE) -S . -B $(BUILD_ASAN) -G Ninja -DDRAVIK_SANITIZE=ON -DDRAVIK_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build $(BUILD_ASAN) -j2
	$(SANITIZER_ENV) ctest --test-dir $(BUILD_ASAN) --output-on-failure -j2

# The fuzz tree is built by clang against the system's libstdc++.
fuzz-build:
	@sh scripts/setup.sh base fuzz
	@cxx=$$(command -v clang++-14 || command -v clang++); \
	  $(CMAKE) -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_CXX_COMPILER=$$cxx -DDRAVIK_FUZZ=ON \
	  -DDRAVIK_TESTS=OFF -DDRAVIK_WERROR=$(WERROR) >/dev/null
	$(CMAKE) --build $(BUILD_FUZZ) -j2 --target fuzzers

fuzz: fuzz-build
	@sh fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	@sh fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SMOKE_SECONDS)

# The fuzz tree again, with clang's source-based coverage, in a tree of its
# own; fuzz/coverage.sh runs the wire fuzzer once over each input of
# fuzz/corpus/wire and of the folders in COV_CORPUS, and writes
# $(BUILD_COV)/coverage/wire.md.
BUILD_COV ?= build-cov
COV_CORPUS ?=
fuzz-coverage:
	@sh scripts/setup.sh base fuzz
	@cxx=$$(command -v clang++-14 || command -v clang++); \
	  $(CMAKE) -S . -B $(BUILD_COV) -G Ninja -DCMAKE_CXX_COMPILER=$$cxx -DDRAVIK_FUZZ=ON \
	  -DDRAVIK_TESTS=OFF -DDRAVIK_WERROR=$(WERROR) \
	  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
	  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
	$(CMAKE) --build $(BUILD_COV) -j2 --target wire_fuzzer
	@sh fuzz/coverage.sh $(BUILD_COV) fuzz/corpus/wire $(COV_CORPUS)

# Seeds for the wire fuzzer from real conversations: dravik-wire-recorder
# relays sensor runs against dravik-plcsim and every dravik-hostile-plc case
# and writes each in the fuzzer's form to $(WIRE_SEEDS).
WIRE_SEEDS ?= $(BUILD)/wire-seeds
wire-seeds: all
	@sh scripts/record-wire-seeds.sh $(BUILD) $(WIRE_SEEDS)

clean:
	rm -rf $(BUILD) $(BUILD_WIN) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_COV) $(PACKAGES)
