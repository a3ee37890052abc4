find_package(GTest REQUIRED)
include(GoogleTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

file(GLOB KELDARAN_UNIT_TESTS CONFIGURE_DEPENDS src/*/*_test.cc)
add_executable(keldaran_tests ${KELDARAN_UNIT_TESTS})
target_link_libraries(keldaran_tests PRIVATE keldaran_core GTest::gtest GTest::gtest_main
  PkgConfig::VTERM)
target_compile_definitions(keldaran_tests PRIVATE
  KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
gtest_discover_tests(keldaran_tests DISCOVERY_TIMEOUT 60)

# Whole-program tests: they run the built program, some of them inside a
# pseudo-terminal read back through libvterm.
file(GLOB KELDARAN_PROGRAM_TESTS CONFIGURE_DEPENDS tests/*.cc)
if(KELDARAN_PROGRAM_TESTS)
add_executable(keldaran_program_tests ${KELDARAN_PROGRAM_TESTS})
target_link_libraries(keldaran_program_tests PRIVATE keldaran_core GTest::gtest GTest::gtest_main
  PkgConfig::VTERM util)
target_compile_definitions(keldaran_program_tests PRIVATE
  KELDARAN_BINARY="$<TARGET_FILE:keldaran>"
  MAKE_USER_FILE_BINARY="$<TARGET_FILE:make_user_file>"
  KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
add_dependencies(keldaran_program_tests keldaran make_user_file)
gtest_discover_tests(keldaran_program_tests DISCOVERY_TIMEOUT 60)
endif()
