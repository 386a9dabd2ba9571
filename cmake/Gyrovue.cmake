include(GoogleTest)

# gyrovue_test(NAME SOURCES... LIBS lib...): one GoogleTest binary whose cases become CTest tests.
function(gyrovue_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE GYROVUE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "GYROVUE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# gyrovue_bench(NAME SOURCES... LIBS lib...)
function(gyrovue_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
