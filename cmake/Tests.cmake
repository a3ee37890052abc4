# Every test that ctest runs is registered here: the unit tests beside their
# modules (src/*/*_test.cc), the whole-program tests (tests/), the fuzz
# targets' corpus replays, the install into a fresh prefix and the check of
# the layers of src/. What they share lives in src/testing/.
#
# Natively they use the system's GoogleTest and libvterm. A cross build
# (Windows, or Linux on another processor) builds GoogleTest from Debian's
# sources with the cross compiler and has no libvterm: the tests that read a
# screen through it are left out.
if(CMAKE_CROSSCOMPILING)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  set(KELDARAN_TESTS_WITH_VTERM OFF)
else()
  find_package(GTest REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
  set(KELDARAN_TESTS_WITH_VTERM ON)
endif()
include(GoogleTest)

# -- Unit tests: one binary ------------------------------------------------
set(KELDARAN_UNIT_TESTS
    src/board/bulletin_locks_test.cc
    src/board/diagnostics_test.cc
    src/bulletins/ansi_bulletin_test.cc
    src/bulletins/ascii_bulletin_test.cc
    src/bulletins/centre_pad_test.cc
    src/bulletins/name_line_test.cc
    src/bulletins/rip_bulletin_test.cc
    src/bulletins/rip_palette_test.cc
    src/bulletins/text_stream_test.cc
    src/config/config_break_test.cc
    src/config/config_check_test.cc
    src/config/load_config_test.cc
    src/options/options_test.cc
    src/picture/bulletin_picture_test.cc
    src/picture/font_test.cc
    src/picture/picture_file_test.cc
    src/picture/picture_names_test.cc
    src/picture/rip_scene_test.cc
    src/picture/text_screen_picture_test.cc
    src/platform/directory_test.cc
    src/platform/file_system_test.cc
    src/platform/lock_test.cc
    src/platform/screen_model_test.cc
    src/platform/temporary_files_test.cc
    src/platform/terminal_console_test.cc
    src/preview/list_command_test.cc
    src/preview/picture_drawing_test.cc
    src/preview/preview_command_test.cc
    src/replace/bulletin_set_test.cc
    src/replace/commit_record_test.cc
    src/replace/placement_test.cc
    src/run/console_screens_test.cc
    src/run/crash_test.cc
    src/run/run_test.cc
    src/scan/scan_users_test.cc
    src/testing/memory_file_system_test.cc)
if(WIN32)
  list(APPEND KELDARAN_UNIT_TESTS src/platform/file_system_windows_test.cc
       src/replace/bulletin_set_windows_test.cc)
else()
  list(APPEND KELDARAN_UNIT_TESTS src/platform/user_switch_test.cc)
endif()
if(KELDARAN_PICTURE_FORMAT STREQUAL "png")
  list(APPEND KELDARAN_UNIT_TESTS src/picture/picture_png_test.cc)
endif()
if(KELDARAN_TESTS_WITH_VTERM)
  list(APPEND KELDARAN_UNIT_TESTS src/bulletins/ansi_screen_test.cc)
endif()
# The file system in memory that the unit tests and the fuzz targets' replays
# run the program over.
add_library(keldaran_memory_file_system STATIC src/testing/memory_file_system.cc)
target_compile_options(keldaran_memory_file_system PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
target_link_libraries(keldaran_memory_file_system PUBLIC keldaran_core)

add_executable(keldaran_tests ${KELDARAN_UNIT_TESTS})
target_compile_options(keldaran_tests PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
target_link_libraries(keldaran_tests PRIVATE keldaran_memory_file_system keldaran_core GTest::gtest
                      GTest::gtest_main)
if(KELDARAN_TESTS_WITH_VTERM)
  target_link_libraries(keldaran_tests PRIVATE PkgConfig::VTERM)
endif()
# The PNG test reads the pictures back with libpng itself.
if(KELDARAN_PICTURE_FORMAT STREQUAL "png")
  target_link_libraries(keldaran_tests PRIVATE PNG::PNG)
endif()
target_compile_definitions(keldaran_tests PRIVATE
  KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
gtest_discover_tests(keldaran_tests DISCOVERY_TIMEOUT 60)

# -- Whole-program tests: one binary -----------------------------------------
# They run the built program, some of them inside a pseudo-terminal read
# back through libvterm. They are POSIX programs: on Windows the whole run
# is checked by tools/windows_test.sh instead.
if(NOT WIN32)
  set(KELDARAN_PROGRAM_TESTS
      tests/board_user_test.cc
      tests/command_line_test.cc
      tests/config_mistakes_test.cc
      tests/config_slips_test.cc
      tests/fault_table_test.cc
      tests/faults_test.cc
      tests/hostile_board_test.cc
      tests/hostile_input_test.cc
      tests/lock_and_inputs_test.cc
      tests/make_user_file_test.cc
      tests/moved_board_test.cc
      tests/manual_test.cc
      tests/replacement_test.cc
      tests/rip_viewer_test.cc
      tests/rip_pages_test.cc
      tests/signals_test.cc
      tests/unchanged_test.cc
      src/testing/boards.cc
      src/testing/program_run.cc)
  if(KELDARAN_TESTS_WITH_VTERM)
    list(APPEND KELDARAN_PROGRAM_TESTS tests/console_test.cc tests/preview_test.cc)
  endif()

  # The tests start the program themselves: directly, through setpriv or
  # /usr/bin/time, or from a shell script that finds it on PATH. In a build
  # whose programs run through an emulator they start a script of the same
  # name that runs the program through it, so every one of those ways works.
  set(KELDARAN_TESTED_BINARY $<TARGET_FILE:keldaran>)
  set(MAKE_USER_FILE_TESTED_BINARY $<TARGET_FILE:make_user_file>)
  set(KELDARAN_PROGRAM_TEST_FILTER "")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    if(CMAKE_VERSION VERSION_LESS 3.22)
      message(FATAL_ERROR "Running the whole-program tests through an emulator needs CMake 3.22")
    endif()
    set(emulator_words "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(APPEND emulator_words "'${word}' ")
    endforeach()
    foreach(program keldaran make_user_file)
      file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:${program}>
           CONTENT "#!/bin/sh\nexec ${emulator_words}'$<TARGET_FILE:${program}>' \"$@\"\n"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                            WORLD_READ WORLD_EXECUTE)
    endforeach()
    set(KELDARAN_TESTED_BINARY ${CMAKE_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:keldaran>)
    set(MAKE_USER_FILE_TESTED_BINARY
        ${CMAKE_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:make_user_file>)
    # What cannot be seen through qemu-user: an address-space limit binds
    # the emulator, whose translation buffer alone (128 MiB) is more than any
    # limit the test tries; and qemu-user (7.2) passes on statx's mount-id
    # flag without the mount id, so a bind-mounted bulletin looks like any
    # other file.
    set(KELDARAN_PROGRAM_TEST_FILTER TEST_FILTER
        "-FaultTest.OutOfMemoryIsReported:ReplacementTest.BindMountedBulletinIsRewrittenInPlace")
  endif()

  add_executable(keldaran_program_tests ${KELDARAN_PROGRAM_TESTS})
  target_compile_options(keldaran_program_tests PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
  # forkpty is in libutil for C libraries before glibc 2.34.
  target_link_libraries(keldaran_program_tests PRIVATE keldaran_core GTest::gtest
    GTest::gtest_main util)
  if(KELDARAN_TESTS_WITH_VTERM)
    target_link_libraries(keldaran_program_tests PRIVATE PkgConfig::VTERM)
  endif()
  target_compile_definitions(keldaran_program_tests PRIVATE
    KELDARAN_BINARY="${KELDARAN_TESTED_BINARY}"
    MAKE_USER_FILE_BINARY="${MAKE_USER_FILE_TESTED_BINARY}"
    KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  # Preloaded into some runs: a file system without unnamed temporaries or
  # atomic exchange.
  add_library(plain_rename_shim MODULE tests/plain_rename_shim.cc)
  target_link_libraries(plain_rename_shim PRIVATE ${CMAKE_DL_LIBS})
  # It defines open and open64 each under its own name, so it is built
  # without the 64-bit file offsets that make the headers' open mean open64.
  target_compile_options(plain_rename_shim PRIVATE -U_FILE_OFFSET_BITS)
  # It is preloaded into wrappers such as strace too, which have no sanitizer
  # runtime.
  if(KELDARAN_SANITIZE)
    target_compile_options(plain_rename_shim PRIVATE -fno-sanitize=all)
    target_link_options(plain_rename_shim PRIVATE -fno-sanitize=all)
  endif()
  # Through an emulator the shim is the emulated program's to load: qemu-user
  # hands it on in QEMU_SET_ENV, so that the machine's own shell and qemu,
  # which cannot load it, never see it (their loader would complain of it on
  # standard error).
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(preload_setting "QEMU_SET_ENV=LD_PRELOAD=")
  else()
    set(preload_setting "LD_PRELOAD=")
  endif()
  target_compile_definitions(keldaran_program_tests PRIVATE
    PLAIN_RENAME_SHIM="$<TARGET_FILE:plain_rename_shim>"
    PLAIN_RENAME_PRELOAD="${preload_setting}")
  add_dependencies(keldaran_program_tests keldaran make_user_file plain_rename_shim)
  gtest_discover_tests(keldaran_program_tests DISCOVERY_TIMEOUT 60 ${KELDARAN_PROGRAM_TEST_FILTER})

  # Installs into a fresh prefix and runs the installed program on the
  # installed example board.
  add_test(NAME install_into_prefix
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tests/install_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_BINARY_DIR} ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# -- The fuzz targets' seed corpora, replayed ---------------------------------
# A libFuzzer build (KELDARAN_FUZZ) has the fuzz targets themselves instead.
if(NOT WIN32 AND NOT KELDARAN_FUZZ)
  foreach(target ${KELDARAN_FUZZ_TARGETS})
    add_executable(${target}_replay fuzz/${target}.cc fuzz/corpus_replayer.cc)
    target_compile_options(${target}_replay PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
    target_link_libraries(${target}_replay PRIVATE keldaran_memory_file_system keldaran_core)
    add_test(NAME ${target}_corpus
             COMMAND ${target}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${target})
  endforeach()
endif()

# -- The layers of src/ -------------------------------------------------------
# The includes between the directories of src/ keep to the floors declared
# in tools/include_graph.py, with no circle and no function name defined in
# two directories; and the script itself finds each such fault in a small
# made-up tree. The sources are the same for every build, so the native
# build alone runs them.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME include_layers
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/include_graph.py
                     ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME include_graph_script
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/include_graph_test.py)
  elseif(KELDARAN_REQUIRE_TESTS)
    message(FATAL_ERROR "python3 not found (Debian: python3), which the layers' test needs")
  else()
    message(STATUS "python3 not found: the layers' test is left out")
  endif()
endif()
