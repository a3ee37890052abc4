# Read by cpack when it packages a cross build (see cmake/Install.cmake):
# sets the package's Depends from the shared libraries the built programs
# need, as dpkg-shlibdeps finds them among the cross compiler's libraries in
# /usr/<triplet>/lib and the target's multiarch ones in /usr/lib/<triplet>,
# after the libpng that cmake/Install.cmake named (the program opens it
# itself, so dpkg-shlibdeps does not see it).
#
# Those libraries come in Debian's packages named <package>-<arch>-cross,
# whose shlibs and symbols files name either the machine's own package as
# <package>:<arch> or the cross package itself; both are turned back into
# <package>, the name the library has on the machine the package is for.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(work ${CPACK_KELDARAN_WORK_DIR})
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
# dpkg-shlibdeps wants a source package's control file, even an empty one.
file(WRITE ${work}/debian/control "")
execute_process(
  COMMAND dpkg-shlibdeps -O -l/usr/${CPACK_KELDARAN_CROSS_TRIPLET}/lib
          -l/usr/lib/${CPACK_KELDARAN_CROSS_TRIPLET} ${CPACK_KELDARAN_BINARIES}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE shlibdeps_output
  ERROR_VARIABLE shlibdeps_error
  RESULT_VARIABLE shlibdeps_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shlibdeps_status EQUAL 0 OR NOT shlibdeps_output MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps on the cross build failed:\n${shlibdeps_error}")
endif()
set(depends "${CMAKE_MATCH_1}")
string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" depends "${depends}")
string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" depends "${depends}")
# What cmake/Install.cmake named already (libpng, which the program opens
# itself) comes first.
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(depends "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "CPackCrossDepends: Depends: ${depends}")
