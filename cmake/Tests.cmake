if(WIN32)
  # GoogleTest built from Debian's sources with the cross compiler. There is
  # no libvterm for Windows: the tests that read a screen through it are left
  # out, and its name links to nothing.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(PkgConfig::VTERM INTERFACE IMPORTED)
  include(GoogleTest)
else()
find_package(GTest REQUIRED)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
endif()

file(GLOB KELDARAN_UNIT_TESTS CONFIGURE_DEPENDS src/*/*_test.cc)
if(WIN32)
  list(FILTER KELDARAN_UNIT_TESTS EXCLUDE REGEX "/ansi_screen_test\\.cc$")
else()
  list(FILTER KELDARAN_UNIT_TESTS EXCLUDE REGEX "_windows_test\\.cc$")
endif()
add_executable(keldaran_tests ${KELDARAN_UNIT_TESTS})
target_compile_options(keldaran_tests PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
target_link_libraries(keldaran_tests PRIVATE keldaran_core GTest::gtest GTest::gtest_main
  PkgConfig::VTERM)
target_compile_definitions(keldaran_tests PRIVATE
  KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
gtest_discover_tests(keldaran_tests DISCOVERY_TIMEOUT 60)

# Whole-program tests: they run the built program, some of them inside a
# pseudo-terminal read back through libvterm.
file(GLOB KELDARAN_PROGRAM_TESTS CONFIGURE_DEPENDS tests/*_test.cc tests/pty_screen.cc
     tests/run_harness.cc)
if(WIN32)
  # They drive the program through a POSIX pseudo-terminal; on Windows the
  # whole run is checked by tools/windows_test.sh instead.
  set(KELDARAN_PROGRAM_TESTS "")
endif()
if(KELDARAN_PROGRAM_TESTS)
add_executable(keldaran_program_tests ${KELDARAN_PROGRAM_TESTS})
target_compile_options(keldaran_program_tests PRIVATE ${KELDARAN_TEST_COMPILE_OPTIONS})
target_link_libraries(keldaran_program_tests PRIVATE keldaran_core GTest::gtest GTest::gtest_main
  PkgConfig::VTERM util)
target_compile_definitions(keldaran_program_tests PRIVATE
  KELDARAN_BINARY="$<TARGET_FILE:keldaran>"
  MAKE_USER_FILE_BINARY="$<TARGET_FILE:make_user_file>"
  KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
# Preloaded into some runs: a file system without unnamed temporaries or
# atomic exchange.
add_library(plain_rename_shim MODULE tests/plain_rename_shim.cc)
target_link_libraries(plain_rename_shim PRIVATE ${CMAKE_DL_LIBS})
# It is preloaded into wrappers such as strace too, which have no sanitizer
# runtime.
if(KELDARAN_SANITIZE)
  target_compile_options(plain_rename_shim PRIVATE -fno-sanitize=all)
  target_link_options(plain_rename_shim PRIVATE -fno-sanitize=all)
endif()
target_compile_definitions(keldaran_program_tests PRIVATE
  PLAIN_RENAME_SHIM="$<TARGET_FILE:plain_rename_shim>")
add_dependencies(keldaran_program_tests keldaran make_user_file plain_rename_shim)
gtest_discover_tests(keldaran_program_tests DISCOVERY_TIMEOUT 60)
endif()
