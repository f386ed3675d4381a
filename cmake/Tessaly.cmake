# Helpers shared by every CMakeLists of the project.

find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)

set(TESSALY_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
set(TESSALY_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${TESSALY_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TESSALY_BUILD_DIR=${CMAKE_BINARY_DIR}"
  "TESSALY_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# tessaly_test(NAME name SOURCES a.cpp ... [LIBS ...] [TIMEOUT s])
# A GoogleTest program registered with the label of the folder it tests.
function(tessaly_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tessaly_test_support)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${TESSALY_TEST_LABEL}
    TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${TESSALY_TEST_ENV}")
endfunction()

# tessaly_fuzz(NAME name SOURCES a.cpp ... [LIBS ...] [SEEDS dir])
# A fuzz target (LLVMFuzzerTestOneInput) linked with the project's own
# time-bounded mutation driver; runs under ctest for TESSALY_FUZZ_SECONDS.
function(tessaly_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_driver.cpp)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(args --seconds ${TESSALY_FUZZ_SECONDS})
  if(F_SEEDS)
    list(APPEND args --seeds ${F_SEEDS})
  endif()
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${args})
  math(EXPR limit "${TESSALY_FUZZ_SECONDS} * 3 + 120")
  set_tests_properties(${F_NAME} PROPERTIES LABELS "${TESSALY_TEST_LABEL};fuzz"
    TIMEOUT ${limit} ENVIRONMENT "${TESSALY_TEST_ENV}")
endfunction()

add_library(tessaly_test_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
target_include_directories(tessaly_test_support PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/platform/include)
target_compile_definitions(tessaly_test_support PRIVATE
  TESSALY_DEFAULT_BUILD_DIR="${CMAKE_BINARY_DIR}" TESSALY_DEFAULT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
