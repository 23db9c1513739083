# Read by ctest before each run, once for each test program (tests/cases.cmake
# writes the call): lists the program's cases with GoogleTest's own parser,
# again only when the program, its call or this file changed, and adds them
# with their properties and no skip rule. The listing runs with none of the
# caller's variables but those the test command passes on to its cases
# (tests/case-variables), its display and the sanitizers' options, so a list kept for later runs is never a
# filtered one (GoogleTest takes its default filter from more than one
# variable). Under the test command (QUORL_CASE_FILES names a folder) each
# case gets GoogleTest's result and premature-exit files of its own there,
# named as scripts/failed-tests reads them. A program that was not built
# adds NAME_NOT_BUILT, one that lists no case NAME_NO_CASES, a case its
# source defines that it does not list CASE_NOT_BUILT; each fails the run
# that selects it.

function(quorl_discover name exe dir cmake parser properties)
  if(NOT EXISTS "${exe}")
    add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
    return()
  endif()
  set(file "${dir}/${name}_cases.cmake")
  if(NOT EXISTS "${file}" OR NOT "${file}" IS_NEWER_THAN "${exe}" OR NOT "${file}" IS_NEWER_THAN
     "${CMAKE_CURRENT_LIST_FILE}" OR NOT "${file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" OR NOT
     "${file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/case-variables")
    # ctest's own environment is the cases' too: what is cleared for the
    # listing is put back after it.
    file(STRINGS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/case-variables" names REGEX "^[^#]")
    set(kept "DISPLAY|[A-Z]+SAN_OPTIONS")
    foreach(kept_name ${names})
      string(REPLACE "*" ".*" kept_name "${kept_name}")
      string(APPEND kept "|${kept_name}")
    endforeach()
    execute_process(COMMAND "${cmake}" -E environment OUTPUT_VARIABLE env)
    string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]*=" found "${env}")
    set(cleared "")
    foreach(line ${found})
      string(REGEX REPLACE "^\n?(.*)=$" "\\1" var "${line}")
      if(DEFINED ENV{${var}} AND NOT var MATCHES "^(${kept})$")
        list(APPEND cleared ${var})
        set(kept_${var} "$ENV{${var}}")
        unset(ENV{${var}})
      endif()
    endforeach()
    include("${parser}")
    gtest_discover_tests_impl(TEST_EXECUTABLE "${exe}" TEST_WORKING_DIR "${dir}" TEST_PROPERTIES "${properties}"
      TEST_LIST ${name}_TESTS CTEST_FILE "${file}.new" TEST_DISCOVERY_TIMEOUT 120)
    foreach(var ${cleared})
      set(ENV{${var}} "${kept_${var}}")
    endforeach()
    file(READ "${file}.new" script)
    string(REPLACE " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]" "" script "${script}")
    if(script MATCHES "SKIP_REGULAR_EXPRESSION")
      message(FATAL_ERROR "${file}.new: the skip rule GoogleTest's parser wrote is not the one dropped here")
    endif()
    file(WRITE "${file}" "${script}")
    file(REMOVE "${file}.new")
  endif()
  include("${file}")
  if(DEFINED ENV{QUORL_CASE_FILES})
    foreach(case ${${name}_TESTS})
      string(REPLACE "%" "%25" case_file "${case}")
      string(REPLACE "/" "%2F" case_file "${case_file}")
      set(case_file "$ENV{QUORL_CASE_FILES}/${case_file}")
      set_tests_properties("${case}" PROPERTIES ENVIRONMENT_MODIFICATION
        "TEST_PREMATURE_EXIT_FILE=set:${case_file}.exit;GTEST_OUTPUT=set:xml:${case_file}.xml")
    endforeach()
  endif()
  # Each case the program's source defines (tests/cases.cmake) and this
  # build of it left out fails by name; the listing's names lose the
  # parameters of a TEST_P.
  if(EXISTS "${dir}/${name}_expected.txt")
    set(built "")
    foreach(case ${${name}_TESTS})
      if(case MATCHES "^([^/.]+/)?([^/.]+)[.]([^/]+)(/.*)?$")
        list(APPEND built "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
      endif()
    endforeach()
    file(STRINGS "${dir}/${name}_expected.txt" expected)
    foreach(case ${expected})
      list(FIND built "${case}" at)
      if(at EQUAL -1)
        add_test(${case}_NOT_BUILT "${cmake}" -E echo "${exe} does not hold ${case}: its build left it out")
        set_tests_properties(${case}_NOT_BUILT PROPERTIES WILL_FAIL TRUE ${properties})
      endif()
    endforeach()
  endif()
  file(STRINGS "${file}" added REGEX "^add_test\\(" LIMIT_COUNT 1)
  if(NOT added)
    add_test(${name}_NO_CASES "${cmake}" -E echo "${exe} lists no case")
    set_tests_properties(${name}_NO_CASES PROPERTIES WILL_FAIL TRUE ${properties})
  endif()
endfunction()
