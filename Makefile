# make run    build (installing what is missing) and start the window
# make test   build in fresh folders and run all tests, plain and under sanitizers
# make bench  build in Release and run the benchmarks
# make fuzz   build the fuzz targets with clang and run each for a bounded time
# make package  build the Debian package build/listhauler_<version>_amd64.deb
# make windows  cross-build for Windows: build/windows/listhauler-<version>-setup.exe and -win64.zip
# make windows-test  the same with the test suite, run under Wine, and the end-to-end check
.PHONY: run test bench fuzz package setup build windows windows-test

BUILD := build/release
JOBS := $(shell nproc)

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/listhauler

test:
	bash scripts/test.sh

bench: setup
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/bench -j $(JOBS)
	bash bench/run.sh build/bench

fuzz: setup
	bash scripts/fuzz.sh

package: setup
	bash scripts/package.sh build/package build

windows:
	bash scripts/windows/build.sh build/windows
	bash scripts/windows/package.sh build/windows/cross build/windows

windows-test:
	bash scripts/windows/test.sh build/windows
