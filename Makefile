# A thin front over CMake. `make demo` builds the program and runs it on the
# bundled example; `make test` installs what the tests need and runs them all:
# the Linux tests, the Debian package's test (lintian, install, run, purge),
# the Windows build's tests under wine, the ARM and s390x builds' tests under
# qemu-user, then every test again built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The Windows and cross builds are made and tested on amd64 machines; on any
# other (a Raspberry Pi, say) `make test` runs the rest.
CROSS_TRIPLETS = aarch64-linux-gnu arm-linux-gnueabihf s390x-linux-gnu
HOST_ARCH = $(shell dpkg --print-architecture 2>/dev/null)
# dpkg, for the package test, needs root.
AS_ROOT = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all demo test deps configure clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) > /dev/null

# The example: a user file made from examples/callers.txt, then one run with
# examples/KELDARAN.CFG, which writes its bulletins into examples/out/.
demo:
	cmake -S . -B $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target keldaran make_user_file
	mkdir -p examples/out
	$(BUILD)/keldaran-make-userfile examples/callers.txt examples/out/CALLERS.DAT
	cd examples && ../$(BUILD)/keldaran KELDARAN.CFG
	@echo; ls -l examples/out

deps:
	@sh tools/install_test_deps.sh

test: deps
	cmake -S . -B $(BUILD) -DKELDARAN_TESTS=ON -DKELDARAN_REQUIRE_TESTS=ON > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(AS_ROOT) env JOBS=$(JOBS) sh tools/package_test.sh
ifeq ($(HOST_ARCH),amd64)
	JOBS=$(JOBS) bash tools/windows_test.sh
	for triplet in $(CROSS_TRIPLETS); do JOBS=$(JOBS) bash tools/cross_test.sh $$triplet || exit 1; done
else
	@echo "not an amd64 machine: the Windows and cross builds are not tested here"
endif
	JOBS=$(JOBS) sh tools/sanitize_test.sh

clean:
	rm -rf $(BUILD) examples/out
