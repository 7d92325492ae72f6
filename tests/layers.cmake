# The layers that run the window tests again against another target (tools/xharness/target.h):
# the Windows program under Wine, the arm64 program under qemu-user, the real desktops, the
# browsers and the desktop's scales. Each layer gives its table of runs to one function.

# corvane_layer_runs(TARGET <name>... PREFIX <test name prefix> RUNS <executable=filter>...
#                    [PROPERTIES <test properties>...])
# Registers, for each target named, each executable's tests that match its gtest filter,
# named <prefix><test>, to run with CORVANE_TARGET=<name>; a "@" in the prefix stands for the
# target's last word (openbox in native+openbox). Each takes both cores, so that another
# test's load cannot stretch the timings of a program started in a server, a desktop or an
# emulator of its own.
function(corvane_layer_runs)
  cmake_parse_arguments(LAYER "" "PREFIX" "TARGET;RUNS;PROPERTIES" ${ARGN})
  foreach(target IN LISTS LAYER_TARGET)
    string(REGEX REPLACE "^.*\\+" "" last "${target}")
    string(REPLACE "@" "${last}" prefix "${LAYER_PREFIX}")
    foreach(run IN LISTS LAYER_RUNS)
      string(REGEX MATCH "^([^=]+)=(.*)$" matched "${run}")
      gtest_discover_tests(
        ${CMAKE_MATCH_1} TEST_PREFIX ${prefix} TEST_FILTER ${CMAKE_MATCH_2}
        DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
        PROPERTIES TIMEOUT 300 PROCESSORS 2 ${LAYER_PROPERTIES}
                   ENVIRONMENT CORVANE_TARGET=${target})
    endforeach()
  endforeach()
endfunction()

# corvane_wine_prefix(<fixture> <prefix> [<percent>])
# A fresh Wine prefix for a layer's tests under Wine: made by a first test, at a desktop scale
# of <percent> where given, and removed by a last one, both of the fixture <fixture> that the
# layer's tests require; both hold the lock that lets one Wine test run at a time.
function(corvane_wine_prefix fixture prefix)
  set(script ${PROJECT_SOURCE_DIR}/tools/xharness/wine_prefix.sh)
  add_test(NAME ${fixture}_prefix_setup COMMAND ${script} setup ${prefix} ${ARGN})
  add_test(NAME ${fixture}_prefix_cleanup COMMAND ${script} cleanup ${prefix})
  set_tests_properties(${fixture}_prefix_setup PROPERTIES FIXTURES_SETUP ${fixture}
                                                          FIXTURES_REQUIRED windows_program)
  set_tests_properties(${fixture}_prefix_cleanup PROPERTIES FIXTURES_CLEANUP ${fixture})
  set_tests_properties(${fixture}_prefix_setup ${fixture}_prefix_cleanup
                       PROPERTIES LABELS wine TIMEOUT 300 RESOURCE_LOCK wine)
endfunction()

# corvane_program_present(<fixture> <file> <make command> <label>)
# A first test that fails at once, naming the command that builds it, where a layer's program
# was not built; the layer's tests require it, so that ctest does not start them.
function(corvane_program_present fixture file command label)
  add_test(NAME ${fixture}_present
           COMMAND sh -c "test -e \"$1\" || { echo \"No $1: build it with '$2'.\"; exit 1; }"
                   sh ${file} ${command})
  set_tests_properties(${fixture}_present PROPERTIES LABELS ${label} TIMEOUT 10
                                                     FIXTURES_SETUP ${fixture})
endfunction()
