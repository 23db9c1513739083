# How a test program's cases reach ctest, for tests/CMakeLists.txt and for the
# tests of the test command: discovered before each run (a program that lists
# none fails), labelled with one value, locked where they take the shared
# display's keyboard or pointer, and failed by a sanitizer report wherever it
# stands in their output (ctest matches the whole output, however long; a
# report also makes the test command give the case no second run).
set(QUORL_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(QUORL_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(QUORL_SANITIZER_REPORTS "ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|runtime error:")

# The text of a test source and of every header of tests/ that it includes,
# at any depth (named beside the file, below tests/ or from the root).
function(quorl_test_text src out)
  set(todo ${src})
  set(seen "")
  set(text "")
  while(todo)
    list(POP_FRONT todo file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    file(READ ${file} body)
    string(APPEND text "${body}")
    get_filename_component(here ${file} DIRECTORY)
    string(REGEX MATCHALL "#include \"[^\"]+[.]h\"" includes "${body}")
    foreach(line ${includes})
      string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" name "${line}")
      foreach(dir ${here} ${QUORL_TESTS_DIR} ${QUORL_ROOT_DIR})
        if(EXISTS ${dir}/${name})
          string(FIND "${dir}/${name}" "${QUORL_TESTS_DIR}/" at)
          if(at EQUAL 0)
            list(APPEND todo ${dir}/${name})
          endif()
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The ctest properties of the cases of SRC, a program of tests/SUB, in OUT.
function(quorl_case_properties src sub out)
  # Programs that open the test command's display (through DISPLAY, GTK or a
  # kit that does) share it with every other such program: the test command
  # gives a failed case of theirs one more run. Their label says so in one
  # value ("display-platform" still matches -L platform): a second value of
  # LABELS would reach the discovered tests as a property of its own and
  # push the resource lock out.
  quorl_test_text(${src} text)
  set(label ${sub})
  if(text MATCHES "getenv\\(\"DISPLAY\"\\)|XOpenDisplay\\((nullptr|NULL|0)\\)|gtk_init")
    set(label display-${sub})
  endif()
  # Programs that move the keyboard focus or the pointer, or type on the
  # shared display, themselves or through a kit, run one at a time: held
  # keys, focus and the pointer are global to the X server.
  set(takes "xdotool|windowfocus|XDo\\(|XSetInputFocus|XWarpPointer")
  file(READ ${src} body)
  set(locks "")
  if(body MATCHES "${takes}" OR (label MATCHES "^display-" AND text MATCHES "${takes}"))
    set(locks RESOURCE_LOCK x_keyboard)
  endif()
  set(${out} LABELS ${label} ${locks} PARENT_SCOPE)
endfunction()

# The cases SRC defines (a TEST, TEST_F or TEST_P at a line's start),
# "Suite.Name" a line, where tests/discover.cmake finds them for TARGET: a
# case that a build leaves out (a compiler's #if) fails the run by name.
function(quorl_expect_cases target src)
  set(form "^[ \t]*TEST(_F|_P)?\\([ \t]*([A-Za-z0-9_]+)[ \t]*,[ \t]*([A-Za-z0-9_]+)[ \t]*\\)")
  file(STRINGS ${src} lines REGEX "${form}")
  set(cases "")
  foreach(line ${lines})
    if(line MATCHES "${form}")
      # GoogleTest's listing drops the DISABLED_ of a suite or a case (each
      # REGEX REPLACE resets the matches, so both are taken first).
      set(suite "${CMAKE_MATCH_2}")
      set(name "${CMAKE_MATCH_3}")
      string(REGEX REPLACE "^DISABLED_" "" suite "${suite}")
      string(REGEX REPLACE "^DISABLED_" "" name "${name}")
      string(APPEND cases "${suite}.${name}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_expected.txt CONTENT "${cases}" @ONLY)
endfunction()

# Discovers the cases of TARGET before each run, with the ctest properties
# that follow (tests/discover.cmake, read by ctest). GoogleTest's own include
# is not used: it gives every case SKIP_REGULAR_EXPRESSION "[  SKIPPED ]",
# which ctest obeys before the exit status and the report regex, so a case
# that skipped and then leaked, failed at tear-down or merely printed the
# marker was called Skipped. Here a case that skipped itself passes ctest by
# its status 0 and a clean output, as any other case does; the test command
# finds the skip in GoogleTest's own result file.
function(quorl_discover_tests target)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_discover.cmake)
  set(properties FAIL_REGULAR_EXPRESSION "${QUORL_SANITIZER_REPORTS}" ${ARGN})
  file(GENERATE OUTPUT ${include} CONTENT
    "include([==[${QUORL_TESTS_DIR}/discover.cmake]==])
quorl_discover([==[${target}]==] [==[$<TARGET_FILE:${target}>]==]
  [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${CMAKE_COMMAND}]==] [==[${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake]==]
  [==[${properties}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
