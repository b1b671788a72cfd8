# Short commands for users; CMake does the building.
#   make         build build/dravik and its tools
#   make test    build and run every test
#   make demo    run the sensor against the built-in simulated PLC

BUILD ?= build
CMAKE ?= cmake
# CI builds our code with warnings as errors.
ifeq ($(CI),true)
WERROR := ON
else
WERROR ?= OFF
endif
CMAKE_ARGS ?=

.PHONY: all setup configure test demo clean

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

clean:
	rm -rf $(BUILD)
