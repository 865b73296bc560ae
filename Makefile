# A thin front over the CMake presets. `make demo` and `make check` are the quick start.
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60

.PHONY: all build demo check check-asan bench fuzz install package windows-check clean

all: build

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

demo: build
	@sh examples/demo.sh build/release

check: build
	ctest --preset release

check-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

bench:
	sh bench/run.sh

# Runs every fuzz target for FUZZ_SECONDS seconds.
fuzz:
	sh fuzz/run.sh $(FUZZ_SECONDS)

install: build
	cmake --install build/release --prefix "$(PREFIX)"

package: build
	cd build/release && cpack

windows-check:
	sh cmake/windows-check.sh

clean:
	rm -rf build
