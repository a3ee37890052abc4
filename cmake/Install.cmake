# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it: the program and the user-file generator, their manual pages,
# the sysop's manual, the example board's configuration and callers, and the
# changelog and copyright file a Debian package carries, and the nightly
# job's examples.
include(GNUInstallDirs)

install(TARGETS keldaran make_user_file RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack's) also drops the compiler's .comment section, as
# Debian strips its own packages' programs.
if(NOT WIN32)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program keldaran keldaran-make-userfile)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
          RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(FATAL_ERROR \"cannot strip the .comment section of \${program}\")
        endif()
      endforeach()
    endif()")
endif()

# Manual pages and the changelog go in compressed with gzip -9n, as Debian
# wants them: no file name or time stamp inside, so the bytes depend on the
# text alone.
find_program(KELDARAN_GZIP gzip)
if(NOT KELDARAN_GZIP)
  message(FATAL_ERROR "gzip is needed to compress the manual pages")
endif()
set(KELDARAN_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/doc)
set(KELDARAN_COMPRESSED_DOCS "")
foreach(document keldaran.1 keldaran-make-userfile.1 changelog)
  set(compressed ${KELDARAN_DOC_BUILD_DIR}/${document}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/doc/${document}
            ${KELDARAN_DOC_BUILD_DIR}/${document}
    COMMAND ${KELDARAN_GZIP} -9nf ${KELDARAN_DOC_BUILD_DIR}/${document}
    DEPENDS doc/${document}
    VERBATIM)
  list(APPEND KELDARAN_COMPRESSED_DOCS ${compressed})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${KELDARAN_COMPRESSED_DOCS})

# The changelog's latest entry must be this version: it is the package's own.
file(STRINGS doc/changelog KELDARAN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT KELDARAN_CHANGELOG_TOP MATCHES "^keldaran \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog begins with \"${KELDARAN_CHANGELOG_TOP}\", "
                      "not with version ${PROJECT_VERSION}")
endif()

# The copyright file in Debian's machine-readable format, made from LICENSE:
# its copyright line, and its permission notice as the license text, each
# line indented by one space and a blank line written as " ."; and where
# the glyph tables in src/picture/ come from, and under what terms, their
# notices in full (tools/make_font.py; NOTICE holds the same for the
# Windows zip).
file(READ LICENSE KELDARAN_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
if(NOT KELDARAN_LICENSE MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
set(KELDARAN_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${KELDARAN_LICENSE}" "Permission is hereby granted" KELDARAN_NOTICE_START)
if(KELDARAN_NOTICE_START LESS 0)
  message(FATAL_ERROR "LICENSE has no MIT permission notice")
endif()
string(SUBSTRING "${KELDARAN_LICENSE}" ${KELDARAN_NOTICE_START} -1 KELDARAN_NOTICE)
string(STRIP "${KELDARAN_NOTICE}" KELDARAN_NOTICE)
string(REPLACE "\n" "\n " KELDARAN_NOTICE " ${KELDARAN_NOTICE}")
string(REPLACE "\n \n" "\n .\n" KELDARAN_NOTICE "${KELDARAN_NOTICE}")
# libansilove's BSD 2-clause notice, as NOTICE holds it (the glyph test
# holds NOTICE to the notice in font_8x16.cc).
file(READ NOTICE KELDARAN_NOTICE_FILE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS NOTICE)
string(FIND "${KELDARAN_NOTICE_FILE}" "Redistribution and use in source and binary forms"
       KELDARAN_BSD_START)
string(FIND "${KELDARAN_NOTICE_FILE}" "POSSIBILITY OF SUCH DAMAGE." KELDARAN_BSD_END)
if(KELDARAN_BSD_START LESS 0 OR KELDARAN_BSD_END LESS KELDARAN_BSD_START)
  message(FATAL_ERROR "NOTICE has no BSD 2-clause notice")
endif()
math(EXPR KELDARAN_BSD_LENGTH "${KELDARAN_BSD_END} + 27 - ${KELDARAN_BSD_START}")
string(SUBSTRING "${KELDARAN_NOTICE_FILE}" ${KELDARAN_BSD_START} ${KELDARAN_BSD_LENGTH}
       KELDARAN_BSD_NOTICE)
string(REPLACE "\n" "\n " KELDARAN_BSD_NOTICE " ${KELDARAN_BSD_NOTICE}")
string(REPLACE "\n \n" "\n .\n" KELDARAN_BSD_NOTICE "${KELDARAN_BSD_NOTICE}")
file(WRITE ${KELDARAN_DOC_BUILD_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
Upstream-Contact: Keldaran developers <dev@keldaran.invalid>

Files: *
Copyright: ${KELDARAN_COPYRIGHT_HOLDER}
License: Expat
${KELDARAN_NOTICE}

Files: src/picture/font_8x16.cc
Copyright: 2011-2019 Stefan Vogt <stefan.vogt@byteproject.net>
 2011-2019 Brian Cassidy <brian.cassidy@gmail.com>
 2011-2022 Frederic Cambus <fred@statdns.com>
Comment: The IBM PC 80 x 25 font (code page 437, VGA 8 x 16) of libansilove,
 font_pc_80x25 in Debian's libansilove1 1.3.1-1.
License: BSD-2-clause
${KELDARAN_BSD_NOTICE}

Files: src/picture/font_8x8.cc
Copyright: 1989 Gershon Elber
 1992, 1997 Eric S. Raymond
Comment: The VGA BIOS font 8 x 8 of SeaBIOS (vgasrc/vgafonts.c, public
 domain, from Joseph Gil's font collection fntcol16, whose individual fonts
 are public domain), but for the glyphs of 0x30 and 0x41 to 0x7A, which
 are giflib's GifAsciiTable8x8, under giflib's MIT licence.
License: Expat
${KELDARAN_NOTICE}
")

install(FILES ${KELDARAN_DOC_BUILD_DIR}/keldaran.1.gz
              ${KELDARAN_DOC_BUILD_DIR}/keldaran-make-userfile.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES doc/KELDARAN.DOC examples/KELDARAN.CFG examples/callers.txt
              ${KELDARAN_DOC_BUILD_DIR}/changelog.gz ${KELDARAN_DOC_BUILD_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The nightly job, as examples for the sysop to copy and adapt: a script
# that keeps a log, its cron line and the log's logrotate file, and a
# systemd service and timer. Nothing of it is enabled.
install(FILES examples/nightly/keldaran-nightly.sh examples/nightly/keldaran.cron
              examples/nightly/keldaran.logrotate
              examples/nightly/keldaran-nightly.service examples/nightly/keldaran-nightly.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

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
# Derive the run-time dependencies (libc, libstdc++, ...) from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpng is opened by the program when it makes its first picture, so the
# binaries do not name it and dpkg-shlibdeps cannot find it: the package
# depends on it as the shlibs file of the package that holds the library
# the build was made against says (libpng16-16 (>= 1.6.2-1) on Debian 12).
if(KELDARAN_PICTURE_FORMAT STREQUAL "png")
  get_filename_component(keldaran_png_file "${PNG_LIBRARY}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${keldaran_png_file}"
                  OUTPUT_VARIABLE keldaran_png_owner ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^[^ ]+:[^ :]+" keldaran_png_owner "${keldaran_png_owner}")
  if(keldaran_png_owner STREQUAL "")
    message(STATUS "libpng's Debian package not found: the package will not name it")
  else()
    execute_process(COMMAND dpkg-query --control-show "${keldaran_png_owner}" shlibs
                    OUTPUT_VARIABLE keldaran_png_shlibs ERROR_QUIET)
    if(keldaran_png_shlibs MATCHES "^[^ ]+ [^ ]+ ([^\n]+)")
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
    else()
      string(REGEX REPLACE ":.*" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${keldaran_png_owner}")
    endif()
    message(STATUS "The package depends on ${CPACK_DEBIAN_PACKAGE_DEPENDS} for libpng")
  endif()
endif()
if(CMAKE_CROSSCOMPILING AND KELDARAN_DEBIAN_ARCHITECTURE)
  # A package for the cross build's machine. dpkg-shlibdeps looks for a
  # foreign machine's libraries only where Debian's multiarch installs them;
  # the cross compiler's copies are in /usr/<triplet> instead, so
  # cmake/CPackCrossDepends.cmake runs it there when cpack starts.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELDARAN_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_KELDARAN_CROSS_TRIPLET ${KELDARAN_CROSS_TRIPLET})
  set(CPACK_KELDARAN_BINARIES ${CMAKE_BINARY_DIR}/keldaran
      ${CMAKE_BINARY_DIR}/keldaran-make-userfile)
  set(CPACK_KELDARAN_WORK_DIR ${CMAKE_BINARY_DIR}/cross-shlibdeps)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CPackCrossDepends.cmake)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
