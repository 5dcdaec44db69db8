# Run by ctest: writes one test per suite of a GoogleTest program into a file
# ctest includes. A program that cannot list its tests becomes one failing test
# that shows why, so the run reports it instead of silently running less.

function(bq_write_suite_list program list_file label timeout workdir)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                  RESULT_VARIABLE rc TIMEOUT 120)
  get_filename_component(name "${program}" NAME)
  set(properties "LABELS [==[${label}]==] TIMEOUT ${timeout} RESOURCE_GROUPS display:1 WORKING_DIRECTORY [==[${workdir}]==]")
  set(content "")
  if(NOT rc EQUAL 0)
    string(APPEND content
      "add_test([==[${name}_listing]==] [==[${program}]==] --gtest_list_tests)\n"
      "set_tests_properties([==[${name}_listing]==] PROPERTIES ${properties})\n")
    file(WRITE "${list_file}" "${content}")
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suites start a line ("Suite." or "Prefix/Suite.  # TypeParam = ..."),
    # their tests are indented under them.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
      # Named after the layer too: two programs may hold suites of one name.
      set(test "${label}/${suite}")
      string(APPEND content
        "add_test([==[${test}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES ${properties})\n")
    endif()
  endforeach()
  file(WRITE "${list_file}" "${content}")
endfunction()
