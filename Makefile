# make            build the program into build/ (needs only cmake, a C++ compiler, ncursesw)
# make test       configure the tests too, build with warnings as errors, run every test
# make demo       start the installer on a fresh copy of the sample drive in examples/
# make install    install the program and its manual page under $(DESTDIR)$(PREFIX)
# make uninstall  remove exactly the files that make install puts there
# make deb        build the Debian package $(BUILD)/vorlan-install_VERSION_ARCH.deb
# make screenshots  remake the README's pictures of the screens in $(SHOTS) (tmux, ansilove)
# make windows       cross-build build-windows/vorlan-install.exe with mingw-w64 (one static .exe)
# make test-windows  build the Windows tests and run them under wine, with the wine e2e subset
# make dist-windows  the release zip: the .exe, the README and the licence
# make fuzz   build the fuzz targets with clang and the sanitizers and run each briefly
# make bench  build and run the benchmarks, then the end-to-end figures (bench/measure.py)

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

.PHONY: all test demo install uninstall deb screenshots fuzz bench sanitize clean windows test-windows dist-windows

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
	cd $(BUILD)/demo/C && ../../vorlan-install

install: all
	DESTDIR="$(abspath $(DESTDIR))" cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

uninstall: all
	DESTDIR="$(abspath $(DESTDIR))" cmake -DBUILD="$(abspath $(BUILD))" -DPREFIX="$(abspath $(PREFIX))" -P cmake/uninstall.cmake

deb: all
	cd $(BUILD) && cpack -G DEB

screenshots: all
	VORLAN_BIN="$(abspath $(BUILD))/vorlan-install" VORLAN_EXAMPLES="$(abspath examples)" \
	  python3 e2e/screenshots.py "$(SHOTS)"

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLAN_WERROR=ON -DVORLAN_SANITIZE=ON -DVORLAN_TESTS=ON >/dev/null
	cmake --build build-sanitize -j $(JOBS) --target vorlan_tests
	cd build-sanitize && ./vorlan_tests

fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_FUZZ=ON -DVORLAN_TESTS=OFF -DVORLAN_WERROR=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	./fuzz/run $(FUZZ_SECONDS)

bench:
	./bench/prepare
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORLAN_BENCH=ON -DVORLAN_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	./build-bench/bench/vorlan_bench
	python3 bench/measure.py build-bench/vorlan-install

windows:
	cmake -S . -B $(WINBUILD) $(WINE_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DVORLAN_TESTS=OFF >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS) --target vorlan-install

test-windows:
	cmake -S . -B $(WINBUILD) $(WINE_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release -DVORLAN_WERROR=ON -DVORLAN_TESTS=ON >/dev/null
	cmake --build $(WINBUILD) -j $(JOBS)
	test -f $(WINBUILD)/wineprefix/system.reg || $(WINE_ENV) wineboot -i >/dev/null 2>&1
	$(WINE_ENV) ctest --test-dir $(WINBUILD) --output-on-failure -j $(JOBS)

dist-windows: windows
	rm -rf $(WINBUILD)/dist $(WINBUILD)/vorlan-install-windows.zip
	mkdir -p $(WINBUILD)/dist
	cp $(WINBUILD)/vorlan-install.exe README.md $(WINBUILD)/dist/
	cp docs/copyright $(WINBUILD)/dist/LICENSE.txt
	cd $(WINBUILD)/dist && python3 -m zipfile -c ../vorlan-install-windows.zip \
	  vorlan-install.exe README.md LICENSE.txt
	@echo $(WINBUILD)/vorlan-install-windows.zip

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench $(WINBUILD)
