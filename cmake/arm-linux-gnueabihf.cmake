# Cross-compiles Keldaran for 32-bit ARM Linux with hardware floating point
# (Debian armhf, Raspberry Pi OS 32-bit) with Debian's
# g++-arm-linux-gnueabihf: a 32-bit long, size_t and pointer. Use with
# -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KELDARAN_CROSS_TRIPLET arm-linux-gnueabihf)
set(KELDARAN_DEBIAN_ARCHITECTURE armhf)
set(KELDARAN_QEMU qemu-arm)
set(KELDARAN_CROSS_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
