# Cross-compiles Keldaran for 64-bit ARM Linux (Debian arm64, Raspberry Pi OS
# 64-bit) with Debian's g++-aarch64-linux-gnu. Use with
# -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELDARAN_CROSS_TRIPLET aarch64-linux-gnu)
set(KELDARAN_DEBIAN_ARCHITECTURE arm64)
set(KELDARAN_QEMU qemu-aarch64)
set(KELDARAN_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
