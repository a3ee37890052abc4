# A thin front over CMake. `make demo` builds the program and runs it on the
# bundled example; `make pictures` makes the README's pictures of its
# bulletins; `make deb` makes the Debian package for this machine and
# prints its path; `make dist-windows` makes the zip for Windows (with
# mingw-w64) and prints its path; `make test` installs what the tests need
# and runs them all:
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
# CMake's builds run make inside make; their "Entering directory" lines are
# noise. Exported, so the test scripts' builds leave them out too.
MAKEFLAGS += --no-print-directory

# The package is built in a directory of its own, without the tests: only
# what the package holds is compiled. -O2 with debugging information, as
# the tests' builds and Debian's own packages are; the package's programs
# are stripped.
DEB_BUILD ?= build-deb
# The same for the Windows zip, cross-built with mingw-w64.
WINDOWS_BUILD ?= build-windows-zip

.PHONY: all demo pictures deb dist-windows test deps configure clean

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
	$(BUILD)/keldaran-make-userfile --force examples/callers.txt examples/out/CALLERS.DAT
	cd examples && ../$(BUILD)/keldaran KELDARAN.CFG
	@echo; ls -l examples/out

# The README's pictures of the example's bulletins, in doc/images/, drawn by
# the program itself (keldaran --show --picture, which writes them where it
# runs): the ANSI and ASCII bulletins as a PC's text screen shows them
# (DONORS.ANS.png, DONORS.ASC.png), and the RIP scene's pages
# (DONORS-page1.png, ...).
pictures: demo
	rm -f doc/images/DONORS*.png
	cd doc/images && ../../$(BUILD)/keldaran --show --picture ../../examples/out/DONORS.ANS \
	  ../../examples/out/DONORS.ASC ../../examples/out/DONORS.RIP

# cpack's own lines go to $(DEB_BUILD)/cpack.log, shown only when it fails;
# the last line is the package's path, for `sudo apt install`.
deb:
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDARAN_TESTS=OFF \
	  -DKELDARAN_REQUIRE_PNG=ON -DCMAKE_RULE_MESSAGES=OFF > /dev/null
	cmake --build $(DEB_BUILD) -j $(JOBS)
	rm -f $(DEB_BUILD)/keldaran_*.deb
	cd $(DEB_BUILD) && cpack -G DEB > cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@realpath $(DEB_BUILD)/keldaran_*.deb

# Built as the Windows tests' build is, and stripped for the zip. Needs
# Debian's g++-mingw-w64-x86-64-posix. The toolchain is given only when
# the build directory is made (CMake reads it once).
dist-windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDARAN_TESTS=OFF \
	  -DCMAKE_RULE_MESSAGES=OFF \
	  $(if $(wildcard $(WINDOWS_BUILD)/CMakeCache.txt),,-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) \
	  > /dev/null
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target windows_zip
	@realpath $(WINDOWS_BUILD)/keldaran-*-windows-x64.zip

deps:
	@sh tools/install_test_deps.sh

# The builds print only what the compiler says (warnings, errors), not a
# line per file; what remains is the tests' results and their failures.
test: deps
	cmake -S . -B $(BUILD) -DKELDARAN_TESTS=ON -DKELDARAN_REQUIRE_TESTS=ON \
	  -DCMAKE_RULE_MESSAGES=OFF > /dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(AS_ROOT) env JOBS=$(JOBS) sh tools/package_test.sh
ifeq ($(HOST_ARCH),amd64)
	JOBS=$(JOBS) KELDARAN_QUIET_BUILD=1 bash tools/windows_test.sh
	for triplet in $(CROSS_TRIPLETS); do \
	  JOBS=$(JOBS) KELDARAN_QUIET_BUILD=1 bash tools/cross_test.sh $$triplet || exit 1; \
	done
else
	@echo "not an amd64 machine: the Windows and cross builds are not tested here"
endif
	JOBS=$(JOBS) KELDARAN_QUIET_BUILD=1 sh tools/sanitize_test.sh

clean:
	rm -rf $(BUILD) $(DEB_BUILD) $(WINDOWS_BUILD) examples/out
