# Cross-compiles Keldaran for 64-bit IBM Z Linux (Debian s390x) with Debian's
# g++-s390x-linux-gnu: a big-endian machine, where any integer read from the
# user file through a cast would come out byte-swapped. Use with
# -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KELDARAN_CROSS_TRIPLET s390x-linux-gnu)
set(KELDARAN_DEBIAN_ARCHITECTURE s390x)
set(KELDARAN_QEMU qemu-s390x)
set(KELDARAN_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
