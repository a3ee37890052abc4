# What the three Linux toolchain files share: Debian's cross compiler for
# KELDARAN_CROSS_TRIPLET, its libraries in /usr/<triplet>, and qemu-user to
# run what it builds. The including file sets CMAKE_SYSTEM_PROCESSOR,
# KELDARAN_CROSS_TRIPLET, KELDARAN_DEBIAN_ARCHITECTURE (the .deb's
# architecture), KELDARAN_QEMU (the qemu-user program for the target) and
# KELDARAN_CROSS_LOADER (the target's dynamic loader, in /usr/<triplet>/lib).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KELDARAN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELDARAN_CROSS_TRIPLET}-g++)

# The target's own libraries: the cross compiler's in /usr/<triplet>, and
# those Debian's multiarch installs for it (libpng-dev:<arch>) in
# /usr/lib/<triplet>, whose headers are shared with the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KELDARAN_CROSS_TRIPLET} /)
set(CMAKE_LIBRARY_ARCHITECTURE ${KELDARAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run on this machine through qemu-user, for the tests and for
# GoogleTest's test discovery, started by the target's dynamic loader and
# libraries, which the cross compiler's packages put in /usr/<triplet>.
# qemu's -L is not used: it makes every absolute path look inside
# /usr/<triplet> first, and "/" itself then names that directory, so a
# program that walks a path from "/" would walk the wrong tree. The library
# path keeps the C library the loader came with ahead of the multiarch one
# that libpng16-16:<arch> brings along in /lib/<triplet>: the two are
# different builds, and a loader must have its own.
find_program(KELDARAN_QEMU_PROGRAM ${KELDARAN_QEMU})
if(KELDARAN_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELDARAN_QEMU_PROGRAM}
      /usr/${KELDARAN_CROSS_TRIPLET}/lib/${KELDARAN_CROSS_LOADER}
      --library-path /usr/${KELDARAN_CROSS_TRIPLET}/lib)
endif()
