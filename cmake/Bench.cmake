# Micro-benchmarks of the centring and of each writer's add_name, built only
# with -DKELDARAN_BENCH=ON (Google Benchmark, Debian's libbenchmark-dev). They
# are run by hand or by bench/run.sh; ctest never runs them.
option(KELDARAN_BENCH "Build the micro-benchmarks" OFF)
if(KELDARAN_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(keldaran_micro_bench bench/micro_bench.cc)
  target_link_libraries(keldaran_micro_bench PRIVATE keldaran_core benchmark::benchmark)
  target_compile_definitions(keldaran_micro_bench PRIVATE
    KELDARAN_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
endif()
