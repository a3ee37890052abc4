# The zip for Windows users, `make dist-windows`: both programs, the
# sysop's manual (code page 437 and UTF-8), the example board, the nightly
# batch file, the license, the notices of the fonts' sources (NOTICE) and a
# READ-ME, every text file with CR LF line ends. The target is
# windows_zip; the zip is keldaran-VERSION-windows-x64.zip in the build
# directory, holding one folder of that name.
#
# Run as a script (cmake -DIN=... -DOUT=... -P WindowsZip.cmake), it copies
# the text file IN to OUT with CR LF line ends.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUT}" "${text}")
  return()
endif()

set(KELDARAN_ZIP_NAME keldaran-${PROJECT_VERSION}-windows-x64)
set(KELDARAN_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/${KELDARAN_ZIP_NAME})
set(KELDARAN_ZIP ${CMAKE_BINARY_DIR}/${KELDARAN_ZIP_NAME}.zip)

configure_file(doc/READ-ME.windows.txt ${KELDARAN_ZIP_DIR}/READ-ME.TXT @ONLY NEWLINE_STYLE CRLF)
set(zip_files ${KELDARAN_ZIP_DIR}/READ-ME.TXT)
# The manual is kept in code page 437 with CR LF line ends already.
add_custom_command(OUTPUT ${KELDARAN_ZIP_DIR}/KELDARAN.DOC
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/doc/KELDARAN.DOC
          ${KELDARAN_ZIP_DIR}/KELDARAN.DOC
  DEPENDS doc/KELDARAN.DOC VERBATIM)
list(APPEND zip_files ${KELDARAN_ZIP_DIR}/KELDARAN.DOC)
foreach(pair doc/KELDARAN.DOC.utf8:KELDARAN-UTF8.TXT LICENSE:LICENSE.TXT NOTICE:NOTICE.TXT
             examples/KELDARAN.CFG:example/KELDARAN.CFG examples/callers.txt:example/callers.txt
             examples/windows/NIGHTLY.BAT:NIGHTLY.BAT)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(OUTPUT ${KELDARAN_ZIP_DIR}/${target}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/${source}
            -DOUT=${KELDARAN_ZIP_DIR}/${target} -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
  list(APPEND zip_files ${KELDARAN_ZIP_DIR}/${target})
endforeach()

# The programs, stripped of their debugging information; the example's
# bulletins go into example/out, which the zip holds empty.
add_custom_command(OUTPUT ${KELDARAN_ZIP}
  COMMAND ${CMAKE_STRIP} -o ${KELDARAN_ZIP_DIR}/keldaran.exe $<TARGET_FILE:keldaran>
  COMMAND ${CMAKE_STRIP} -o ${KELDARAN_ZIP_DIR}/keldaran-make-userfile.exe
          $<TARGET_FILE:make_user_file>
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELDARAN_ZIP_DIR}/example/out
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KELDARAN_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${KELDARAN_ZIP} --format=zip ${KELDARAN_ZIP_NAME}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/zip
  DEPENDS keldaran make_user_file ${zip_files}
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${KELDARAN_ZIP})
