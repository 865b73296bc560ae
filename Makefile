# A thin front over the CMake presets. `make demo` and `make check` are the quick start;
# each first installs the Debian packages it needs and lacks (cmake/setup.sh;
# `SETUP=true` skips that).
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SETUP ?= sh cmake/setup.sh

.PHONY: all build demo check check-asan werror lint bench fuzz install package windows-check clean

all: build

build:
	@$(SETUP) build
	cmake --preset release >/dev/null
	cmake --build --preset release

demo: build
	@sh examples/demo.sh build/release

check:
	@$(SETUP) check
	@$(MAKE) --no-print-directory build
	ctest --preset release

check-asan:
	@$(SETUP) check
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

# Builds everything with GCC and with Clang, warnings as errors (the fuzz kind of set-up
# brings Clang).
werror:
	@$(SETUP) fuzz
	cmake --preset werror-gcc >/dev/null
	cmake --build --preset werror-gcc
	cmake --preset werror-clang >/dev/null
	cmake --build --preset werror-clang

# The product code's format and clang-tidy's checks over all the code (.clang-tidy).
lint:
	@$(SETUP) lint
	sh cmake/lint.sh

# The benchmark scripts install nothing; they say what they miss.
bench:
	sh bench/run.sh

# Runs every fuzz target for FUZZ_SECONDS seconds.
fuzz:
	@$(SETUP) fuzz
	sh fuzz/run.sh $(FUZZ_SECONDS)

install: build
	cmake --install build/release --prefix "$(PREFIX)"

package:
	@$(SETUP) package
	@$(MAKE) --no-print-directory build
	cd build/release && cpack

windows-check:
	@$(SETUP) windows
	sh cmake/windows-check.sh

clean:
	rm -rf build
