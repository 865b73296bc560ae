# A thin front over the CMake presets. `make demo` and `make check` are the quick start;
# each first installs the Debian packages it needs and lacks (cmake/setup.sh;
# `SETUP=true` skips that). `make demo` and `make install` build only the programs and
# what is installed; `make build` and `make check` build everything, tests included.
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SETUP ?= sh cmake/setup.sh

.PHONY: all configure build demo check check-asan werror lint bench fuzz install package windows-check clean

all: build

configure:
	@$(SETUP) build
	cmake --preset release >/dev/null

build: configure
	cmake --build --preset release

# The spell check of the demo needs python3 and hunspell, which the check kind of
# set-up brings.
demo: configure
	@$(SETUP) check
	cmake --build --preset release --target programs
	@sh examples/demo.sh build/release
	@echo
	@echo "The programs are in $(CURDIR)/build/release:"
	@echo "  join/matchup, filters/cprose and filters/shprose;"
	@echo "prose-spellcheck is in $(CURDIR)/spellcheck."
	@echo "To run them by name in this shell:"
	@echo '  export PATH="$(CURDIR)/build/release/join:$(CURDIR)/build/release/filters:$(CURDIR)/spellcheck:$$PATH"'
	@echo "To install them with their man pages into /usr/local (or into ~/.local):"
	@echo '  make install    (or: make install PREFIX=$$HOME/.local)'

# Runs the tests of a build, then says how many were skipped and why; a test skipped for
# a reason that cmake/expected-skips.txt does not give for the build fails the run.
run_tests = status=0; rm -f "build/$(1)/test-results.xml"; \
	ctest --preset $(1) --output-junit "$(CURDIR)/build/$(1)/test-results.xml" || status=$$?; \
	sh cmake/skip-summary.sh "build/$(1)/test-results.xml" $(1) || [ $$status -ne 0 ] || status=1; \
	exit $$status

check:
	@$(SETUP) check
	@$(MAKE) --no-print-directory build
	@$(call run_tests,release)

# The sanitizer build is Clang's, with warnings as errors (the fuzz kind of set-up brings
# Clang).
check-asan:
	@$(SETUP) check fuzz
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	@$(call run_tests,asan)

# Builds everything with GCC, warnings as errors, the benchmark programs included. Clang
# builds everything with warnings as errors in `make check-asan` (or the werror-clang
# preset, without the sanitizers).
werror:
	@$(SETUP) build
	cmake --preset werror-gcc >/dev/null
	cmake --build --preset werror-gcc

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

install: configure
	cmake --build --preset release --target installed_parts
	cmake --install build/release --prefix "$(PREFIX)"

# The packages come from a build of their own, for the prefix /usr (so the library
# files go to Debian's multiarch folder), hardened with Debian's build flags.
package:
	@$(SETUP) package
	@flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2" \
	    dpkg-buildflags --get "$$1" 2>/dev/null || true; }; \
	  echo "cmake --preset package  (with the flags of dpkg-buildflags)"; \
	  cmake --preset package >/dev/null \
	    -DCMAKE_CXX_FLAGS="$$(flags CPPFLAGS) $$(flags CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)"
	cmake --build --preset package
	cd build/package && cpack

# The Windows cross build with warnings as errors, clang-tidy over its Windows branches,
# and its tests under Wine.
windows-check:
	@$(SETUP) windows lint
	sh cmake/windows-check.sh

clean:
	rm -rf build
