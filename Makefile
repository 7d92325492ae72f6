# Front door: `make run` plays, `make test` runs every test (release and sanitizer builds).
# Each target installs the Debian packages it needs (tools/install-deps.sh), and no more.
.PHONY: run build test test-install-deps test-package-names test-release test-full test-programs \
	test-asan test-fuzz bench bench-smoke format-check deb dist windows windows-package arm64 \
	arm64-package web web-package run-web clean

JOBS ?= $(shell nproc)

# The package sets of tools/install-deps.sh, one target each: deps-play, deps-test, ...
ALL_SETS = play test deb windows wine desktop arm64 web browsers
deps-%:
	./tools/install-deps.sh $*

# The game alone, for playing: no tests, no benchmark. Where CMake, a compiler and SDL2 are
# there already, on any system, nothing is installed (tools/play-deps.sh).
build:
	@./tools/play-deps.sh
	cmake --preset play
	cmake --build --preset play -j $(JOBS)

run: build
	./build/play/corvane

# The release build with the layers that need only the test packages.
test-release: deps-play deps-test deps-deb
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

# The release build with every layer: also the Windows program under Wine, arm64 under
# qemu-user, the real desktops and the browsers. The programs those layers test are built
# first, as build steps: the tests only run them.
FULL_SETS = $(addprefix deps-,$(ALL_SETS))
test-full: $(FULL_SETS) test-programs
	cmake --preset full
	cmake --build --preset full -j $(JOBS)
	ctest --preset full -j $(JOBS)

test-asan: deps-play deps-test
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Every package set, installed in one go before anything runs in parallel; the targets'
# own installs then find nothing missing. The smoke runs come next, so that the run closes
# on the test runner's own summary. The fuzzer keeps one core busy for its minute, and
# SDL2's configure for the browser runs one check at a time: the programs the full layers
# test are built beside the fuzzer.
test: test-install-deps test-package-names
	./tools/install-deps.sh $(ALL_SETS)
	$(MAKE) format-check bench-smoke
	$(MAKE) -j 2 test-fuzz test-programs
	$(MAKE) test-full test-asan

# The installs as make -j starts them, against a fake apt-get; make run's look for what it
# needs, against fake tools; the archive found in apt's sources: quick, and no network.
test-install-deps:
	./tests/install_deps_test.sh
	./tests/play_deps_test.sh
	./tests/private_apt_test.sh

# Every package set resolved in Debian 12 and 13, from their package lists (fetched into
# build/package-lists, once a day).
test-package-names:
	./tests/package_names_test.sh

test-programs: windows-package arm64-package web-package

# Every C++ file in the committed clang-format style.
format-check: deps-test
	find board screen control tests tools bench -name '*.cpp' -o -name '*.h' | \
		xargs clang-format --dry-run --Werror

# The fuzzer on the real play loop for about a minute, from a fresh corpus seeded with the
# kept inputs; a crash or a failed check fails the target and leaves the input in
# build/fuzz/crashes/ (to be kept in tests/regressions/inputs/ once fixed).
FUZZ_SECONDS ?= 60
test-fuzz: deps-play deps-test
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	rm -rf build/fuzz/corpus
	mkdir -p build/fuzz/corpus build/fuzz/crashes
	./build/fuzz/tests/fuzz_play -max_total_time=$(FUZZ_SECONDS) -max_len=2048 \
		-artifact_prefix=build/fuzz/crashes/ -print_final_stats=1 \
		build/fuzz/corpus tests/regressions/inputs

# The benchmark: the game against a minimal SDL2 program, in a private Xvfb, and under
# weston with XWayland (the desktop set).
bench-build: deps-play deps-test deps-desktop
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

bench: bench-build
	./build/release/bench/corvane_bench

# CI's smoke run of the benchmark: few samples, only that it completes and prints its table.
bench-smoke: bench-build
	./build/release/bench/corvane_bench --smoke

# The Debian package: build/play/corvane_<version>_<arch>.deb, with the whole play set
# installed first, libpng for the icons too.
deb: deps-play deps-deb
	$(MAKE) build
	cd build/play && cpack -G DEB

# The source release: build/corvane-<version>.tar.gz and its sha256.
dist:
	./tools/dist.sh build

# The Windows program, cross-built: build/windows/corvane.exe. SDL2 for Windows is built from
# Debian's source once, into build/sdl2-windows, and reused.
windows: deps-play deps-windows
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

# The portable zip and the installer: build/windows/corvane-<version>-windows-x64.zip and
# build/windows/corvane-<version>-windows-x64-setup.exe.
windows-package: windows
	cd build/windows && cpack

# The 64-bit ARM Linux program, cross-built: build/arm64/corvane. Its libraries come from
# Debian's arm64 packages, fetched once into build/arm64-sysroot (no foreign architecture is
# added to the machine) and reused.
arm64: deps-play deps-arm64
	cmake --preset arm64
	cmake --build --preset arm64 -j $(JOBS)

# The Debian package: build/arm64/corvane_<version>_arm64.deb
arm64-package: arm64 deps-deb
	cd build/arm64 && cpack -G DEB

# The game in the browser: build/web/page/ holds the page and its files, for any static web
# host. SDL2 for the browser is built from Debian's source once, into build/sdl2-web, and
# reused. Emscripten's JavaScript modules (Debian's node-acorn and the like) sit in
# /usr/share/nodejs, where a Node.js that is not Debian's own does not look.
web web-package: export NODE_PATH = /usr/share/nodejs
web: deps-web
	cmake --preset web
	cmake --build --preset web -j $(JOBS)

# The page's folder as a zip: build/web/corvane-<version>-web.zip.
web-package: web
	cmake --build --preset web --target web_package

# Serves the page on the loopback address only; a page opened as a file cannot load its
# WebAssembly.
WEB_PORT ?= 8000
run-web: web
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ in a browser (Ctrl+C stops the server)."
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build/web/page

clean:
	rm -rf build
