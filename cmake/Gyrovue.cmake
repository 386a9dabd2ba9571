include(GoogleTest)

# gyrovue_test(NAME SOURCES... LIBS lib... [GOLDEN case...] [LABELS label...]): one GoogleTest binary whose cases
# become CTest tests. The cases named under GOLDEN (Suite.Case, or gtest's wildcards) compare with
# golden pictures: they carry the label golden, by which scripts/regenerate-goldens runs them, and
# a golden comparison in any other case fails (tests/support/golden_picture.h). The pictures of a
# failed comparison go to golden-failures/ in the build tree.
function(gyrovue_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;GOLDEN;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    GYROVUE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    GYROVUE_GOLDEN_FAILURES="${PROJECT_BINARY_DIR}/golden-failures")
  set(environment "GYROVUE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # LABELS (not with GOLDEN): a name `ctest -L` picks the binary's tests by, e.g. threads.
  set(labels "")
  if(ARG_LABELS)
    set(labels LABELS ${ARG_LABELS})
  endif()
  if(ARG_GOLDEN)
    list(JOIN ARG_GOLDEN ":" golden)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "${golden}"
      PROPERTIES LABELS golden ENVIRONMENT "${environment}"
      ENVIRONMENT_MODIFICATION "GYROVUE_GOLDEN_LABEL=set:1")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${golden}"
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "GYROVUE_GOLDEN_LABEL=set:0")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${environment}" ENVIRONMENT_MODIFICATION "GYROVUE_GOLDEN_LABEL=set:0"
      ${labels})
  endif()
endfunction()

# gyrovue_bench(NAME SOURCES... LIBS lib...)
function(gyrovue_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# gyrovue_qt_test(NAME SOURCES... LIBS lib...): a GoogleTest binary against the real toolkit, run on
# Qt's offscreen platform and, when an X server can be started here, once more under Xvfb. Each case
# has a timeout so that a modal dialog left open fails the test instead of hanging the run.
# LeakSanitizer reads its suppressions for the toolkit's own allocations from tests/lsan.supp under
# the sanitizer build; elsewhere the variable is ignored. (One variable per property: the discovered
# tests' properties do not keep a list's separators.)
function(gyrovue_qt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gyrovue_platform_qt Qt6::Test GTest::gtest)
  target_compile_definitions(${name} PRIVATE GYROVUE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  set(suppressions "suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:${suppressions}")
  find_program(XVFB_RUN xvfb-run)
  find_program(XAUTH xauth)
  if(XVFB_RUN AND XAUTH)
    string(REGEX REPLACE "_tests$" "" short ${name})
    add_test(NAME ${short}_xvfb
      COMMAND ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp" $<TARGET_FILE:${name}>)
    set_tests_properties(${short}_xvfb PROPERTIES TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;LSAN_OPTIONS=${suppressions}")
  endif()
endfunction()
