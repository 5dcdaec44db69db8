# ctest runs a test program once per suite (fixture), not once per test: the
# sanitizer build's programs take about half a second of processor time to start
# and to check for leaks at exit, which over some twelve hundred tests cost more
# than a two-core machine's budget for the whole run. Each suite's tests still
# run one after another in their own process, apart from every other suite's.
#
# The suites are listed when ctest starts, from the program's own listing, and
# listed again whenever the program is newer than the list.

function(bq_add_test_suites target)
  cmake_parse_arguments(arg "" "LABEL;TIMEOUT;WORKING_DIRECTORY" "" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
if(NOT EXISTS \"\${list_file}\" OR \"\${program}\" IS_NEWER_THAN \"\${list_file}\")
  include([==[${BQ_TEST_SUITES_SCRIPT}]==])
  bq_write_suite_list(\"\${program}\" \"\${list_file}\"
    [==[${arg_LABEL}]==] [==[${arg_TIMEOUT}]==] [==[${arg_WORKING_DIRECTORY}]==])
endif()
include(\"\${list_file}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

set(BQ_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuiteList.cmake")
