# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it: the program, its manual page, the sysop's manual and the
# example board's configuration and callers.
include(GNUInstallDirs)

install(TARGETS keldaran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES doc/keldaran.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/KELDARAN.DOC examples/KELDARAN.CFG examples/callers.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldaran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Keldaran developers <dev@keldaran.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "donator bulletins for a dial-up bulletin board")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Keldaran developers <dev@keldaran.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary above it and indents each
# line for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Keldaran reads a bulletin board's user file (315-byte records), picks out
the callers who have donated, and writes a donator bulletin for the board
to show its callers, in up to three forms: an ANSI colour screen, a plain
code page 437 text, and a RIPscrip 1.54 graphics scene. Each bulletin is
replaced whole, or not at all.")
# Derive the run-time dependencies (libc, libstdc++, ...) from the binary.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)

# Installs into a fresh prefix and runs the installed program on the
# installed example board.
if(KELDARAN_TESTS AND NOT WIN32)
  add_test(NAME install_into_prefix
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_BINARY_DIR} $<TARGET_FILE:make_user_file>
                   ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()
