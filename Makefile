# make            build the program into build/ (needs only cmake, a C++ compiler, ncursesw)
# make test       configure the tests too, build with warnings as errors, run every test
# make demo       start the installer on a fresh copy of the sample drive in examples/
# make install    install the program (stripped), its manual page, its licence and its bash
#                 completion under $(DESTDIR)$(PREFIX)
# make uninstall  remove exactly the files that make install puts there
# make deb        build the Debian package $(BUILD)/vorlan-install_VERSION_ARCH.deb
# make dist       the source tarball $(BUILD)/vorlan-install-VERSION.tar.gz of the commit, and
#                 its .sha256
# make check-release  the .deb built from the unpacked tarball and from a clone of the
#                 commit, in other folders, must be the same bytes (and the arm64 and armhf
#                 ones); the tarball's make test
# make screenshots  remake the README's pictures of the screens in $(SHOTS) (tmux, ansilove)
# make windows       cross-build build-windows/vorlan-install.exe with mingw-w64 (one static .exe)
# make test-windows  build the Windows tests and run them under wine, with the wine e2e subset
# make dist-windows  the release zip: the .exe, README.txt for Windows, the manual as text, the
#                    licence
# make arm64 / make armhf            cross-build build-arm64/ or build-armhf/vorlan-install for a
#                                    Raspberry Pi (64-bit: Pi 3, 4, 5; 32-bit: Pi 2 and later)
# make deb-arm64 / make deb-armhf    their Debian packages, beside make deb's
# make test-arm64 / make test-armhf  build their tests and run them under qemu-user, with the
#                                    end-to-end subset beside the x86-64 program's results
# make fuzz   build the fuzz targets with clang and the sanitizers and run each briefly
# make bench  build and run the benchmarks, then the end-to-end figures (bench/measure.py)
# make clang  build everything with clang++ and warnings as errors, run the unit tests
# make format-check  every C++ file must be as clang-format (.clang-format) leaves it
# make ci-fresh  rehearse CI on a fresh machine: .ci/run of a clean clone of HEAD in a new
#                 Debian 12 root (mmdebstrap from this machine's apt sources; needs root)
# make tidy   clang-tidy (.clang-tidy) over the program's sources: reports what it finds, and
#             fails when a function is over the cognitive complexity limit

# make's own "Entering directory" lines say nothing here: the folders are fixed.
MAKEFLAGS += --no-print-directory

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
SHOTS ?= docs/pictures
WINBUILD ?= build-windows
WINE_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake
# The Windows tests run in a wine prefix of their own, made on first use.
WINE_ENV = WINEPREFIX=$(abspath $(WINBUILD))/wineprefix WINEDEBUG=-all
VERSION := $(shell sed -n 's/^project.vorlan_install VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
TARBALL = $(BUILD)/vorlan-install-$(VERSION).tar.gz

# Builds are reproducible: every built file and package carries the commit's date. A tarball
# of make dist has it in cmake/source-date (git archive writes it there); a checkout asks git.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
SOURCE_DATE_EPOCH := $(or $(shell grep -xE '[0-9]+' cmake/source-date 2>/dev/null),$(shell git log -1 --format=%ct 2>/dev/null))
endif
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# The Raspberry Pi builds, one folder each, with Debian's cross compilers (cmake/TRIPLET.cmake).
PI_ARCHES = arm64 armhf
TRIPLET_arm64 = aarch64-linux-gnu
TRIPLET_armhf = arm-linux-gnueabihf
PI_CMAKE = cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/$(TRIPLET_$*).cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all test demo install uninstall deb dist check-release screenshots fuzz bench sanitize clean windows test-windows dist-windows build-only
.PHONY: $(PI_ARCHES) $(PI_ARCHES:%=deb-%) $(PI_ARCHES:%=test-%)
.PHONY: clang format-check tidy ci-fresh
# The C++ sources that clang-format and clang-tidy look at.
CXX_DIRS = app ansi base bench colour display dosfs filehelp fuzz host installer machine tests
PROGRAM_DIRS = app ansi base colour display dosfs filehelp host installer machine

# The program alone: the tests are configured by make test only.
all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_WERROR=ON -DVORLAN_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	rm -rf $(BUILD)/demo
	cp -r examples $(BUILD)/demo
	cd $(BUILD)/demo/C && ../../vorlan-install --drive C=.

# install and uninstall configure the build only when it is not configured yet: run with sudo
# after make, they only bring the build up to date, and a later make by the folder's owner
# still works (configuring again as root would replace the build's files with root's).
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_TESTS=OFF $(CMAKE_FLAGS) >/dev/null

build-only: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# cmake --install also writes a list of what it installed into the build folder; nothing reads
# it (uninstall lists the files afresh), and written by sudo it would belong to root.
install: build-only
	DESTDIR="$(abspath $(DESTDIR))" cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))" --strip
	rm -f $(BUILD)/install_manifest.txt

uninstall: build-only
	DESTDIR="$(abspath $(DESTDIR))" cmake -DBUILD="$(abspath $(BUILD))" -DPREFIX="$(abspath $(PREFIX))" -P cmake/uninstall.cmake

deb: all
	cd $(BUILD) && cpack -G DEB

dist:
	@git rev-parse -q --verify HEAD >/dev/null || { echo "make dist: needs a git checkout" >&2; exit 2; }
	@git diff --quiet HEAD || echo "make dist: uncommitted changes are not in the tarball, which holds HEAD" >&2
	mkdir -p $(BUILD)
	git archive --format=tar.gz --prefix=vorlan-install-$(VERSION)/ -o $(TARBALL) HEAD
	cd $(BUILD) && sha256sum $(notdir $(TARBALL)) > $(notdir $(TARBALL)).sha256
	@echo $(TARBALL)

check-release: dist
	JOBS=$(JOBS) cmake/check-release $(TARBALL)

screenshots: all
	VORLAN_BIN="$(abspath $(BUILD))/vorlan-install" VORLAN_EXAMPLES="$(abspath examples)" \
	  python3 e2e/screenshots.py "$(SHOTS)"

# The unit tests, then the end-to-end tests on the sanitized program, whose sanitizers write
# what they find to build-sanitize/sanitizer-reports/: any report there fails.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLAN_WERROR=ON -DVORLAN_SANITIZE=ON -DVORLAN_TESTS=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS) --target vorlan_tests vorlan-install
	cd build-sanitize && ./vorlan_tests
	rm -rf build-sanitize/sanitizer-reports
	mkdir build-sanitize/sanitizer-reports
	ctest --test-dir build-sanitize -R '^e2e\.' --output-on-failure -j $(JOBS)
	@if [ -n "$$(ls build-sanitize/sanitizer-reports)" ]; then \
	  cat build-sanitize/sanitizer-reports/*; \
	  echo "make sanitize: the sanitizers reported errors of the program in the end-to-end tests" >&2; \
	  exit 1; fi

fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_FUZZ=ON -DVORLAN_TESTS=OFF -DVORLAN_WERROR=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	./fuzz/run $(FUZZ_SECONDS)

bench:
	./bench/prepare
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORLAN_BENCH=ON -DVORLAN_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/vorlan_bench
	python3 bench/measure.py --bare build-bench/bench/vorlan_bare_menu build-bench/vorlan-install
	python3 bench/hot_sections.py --check build-bench/vorlan-install

windows:
	cmake -S . -B $(WINBUILD) $(WINE_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DVORLAN_TESTS=OFF >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS) --target vorlan-install

test-windows:
	cmake -S . -B $(WINBUILD) $(WINE_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DVORLAN_WERROR=ON -DVORLAN_TESTS=ON >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)
	test -f $(WINBUILD)/wineprefix/system.reg || $(WINE_ENV) wineboot -i >/dev/null 2>&1
	$(WINE_ENV) ctest --test-dir $(WINBUILD) --output-on-failure -j $(JOBS)

dist-windows: windows
	VORLAN_VERSION=$(VERSION) python3 cmake/windows-zip.py $(WINBUILD)/vorlan-install.exe \
	  $(WINBUILD)/vorlan-install-windows.zip

clang:
	CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_WERROR=ON -DVORLAN_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	cmake --build build-clang -j $(JOBS)
	cd build-clang && ./vorlan_tests --gtest_brief=1

ci-fresh:
	bash .ci/fresh

format-check:
	find $(CXX_DIRS) \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror

# The Windows files are left out: the compile database is the Linux build's.
tidy:
	CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	find $(PROGRAM_DIRS) -name '*.cpp' ! -name '*-win32.cpp' -print0 | \
	  xargs -0 -n 4 -P $(JOBS) clang-tidy -p build-clang --quiet \
	    --warnings-as-errors=readability-function-cognitive-complexity 2>/dev/null

$(PI_ARCHES): %:
	$(PI_CMAKE) -DVORLAN_TESTS=OFF >/dev/null
	cmake --build build-$* -j $(JOBS) --target vorlan-install

$(PI_ARCHES:%=deb-%): deb-%: %
	cd build-$* && cpack -G DEB

# The x86-64 program comes first: the end-to-end subset compares the target's results with it.
$(PI_ARCHES:%=test-%): test-%: all
	$(PI_CMAKE) -DVORLAN_WERROR=ON -DVORLAN_TESTS=ON \
	  -DVORLAN_NATIVE_BIN=$(abspath $(BUILD))/vorlan-install >/dev/null
	cmake --build build-$* -j $(JOBS)
	ctest --test-dir build-$* --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench $(WINBUILD) build-clang $(PI_ARCHES:%=build-%)
