# A thin front over the CMake presets. `make demo` and `make check` are the quick start.
.PHONY: all build demo check check-asan bench clean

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

clean:
	rm -rf build
