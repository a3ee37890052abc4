# The fuzz targets in fuzz/: the configuration reader, the user scan, a
# whole run in memory, the drawing of a RIP scene and the picture of an
# ANSI or text bulletin's bytes.
#
# With KELDARAN_FUZZ=ON (clang only) each target is a libFuzzer binary built
# with AddressSanitizer and UndefinedBehaviorSanitizer over its own
# instrumented copy of the program's code; fuzz/run_fuzzers.sh drives them.
# Otherwise cmake/Tests.cmake links each target with a small main() that
# replays its seed corpus, fuzz/corpus/<target>/, and ctest runs that replay.
set(KELDARAN_FUZZ_TARGETS config_fuzzer scan_fuzzer run_fuzzer rip_scene_fuzzer picture_fuzzer)

if(KELDARAN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELDARAN_FUZZ needs clang++ (configure with CXX=clang++)")
  endif()
  set(KELDARAN_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_library(keldaran_fuzz_core STATIC ${KELDARAN_SOURCES})
  target_include_directories(keldaran_fuzz_core PUBLIC src)
  target_compile_options(keldaran_fuzz_core PRIVATE ${KELDARAN_FUZZ_FLAGS}
                         -fsanitize=fuzzer-no-link)
  foreach(target ${KELDARAN_FUZZ_TARGETS})
    add_executable(${target} fuzz/${target}.cc src/testing/memory_file_system.cc)
    target_compile_options(${target} PRIVATE ${KELDARAN_FUZZ_FLAGS} -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE keldaran_fuzz_core)
  endforeach()
endif()
