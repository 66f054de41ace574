# make        build the program into build/
# make test   build with warnings as errors and run every test through ctest
# make demo   start the installer on a fresh copy of the sample drive in examples/
# make fuzz   build the fuzz targets with clang and the sanitizers and run each briefly
# make bench  build and run the benchmarks, then the end-to-end figures (bench/measure.py)

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all test demo fuzz bench sanitize clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLAN_WERROR=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	rm -rf $(BUILD)/demo
	cp -r examples $(BUILD)/demo
	cd $(BUILD)/demo/C && ../../vorlan-install

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORLAN_WERROR=ON -DVORLAN_SANITIZE=ON >/dev/null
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

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench
