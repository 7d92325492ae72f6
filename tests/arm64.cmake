# The arm64 program (built by the `arm64` preset) under qemu-user: the window tests that
# prove the program, again, in the test's own Xvfb; its Debian package; and the machine's
# package system left as it was. Registered by the `full` preset; its first test builds the
# program and its package (`make arm64-package`, a quick no-op when they are up to date).
option(CORVANE_ARM64_TESTS "Test the arm64 program under qemu-user" OFF)
target_compile_definitions(
  corvane_xsession PRIVATE CORVANE_ARM64_PROGRAM="${CORVANE_ARM64_DIR}/corvane"
                           CORVANE_ARM64_ROOT="${CORVANE_ARM64_SYSROOT_DIR}/root")

if(CORVANE_ARM64_TESTS AND NOT CORVANE_SANITIZE)
  add_test(NAME arm64_program_build
           COMMAND env -u MAKEFLAGS -u MAKELEVEL make -C ${PROJECT_SOURCE_DIR} arm64-package)
  set_tests_properties(arm64_program_build PROPERTIES LABELS arm64 TIMEOUT 900
                                                      FIXTURES_SETUP arm64_program)

  # The tests of start-up and the first frame, the commands and the ways out, a whole game
  # with every tile compared, the random-input soak, and the faults of the environment.
  # Their scripted-host cases ran in the Linux layers already. Each takes both cores: the
  # emulated program's timings (the silent beep's quarter second, the pauses) must not be
  # stretched by another test's load.
  set(ARM64_WINDOW_TESTS
      "window_test=WindowTest.OpensCentred*:WindowTest.SpaceDeals*:WaysOut/ExitTest.*:Displays/NoDisplayTest.*"
      "window_play_test=WindowPlay.AWholeGame*"
      "window_soak_test=*"
      "faults_test=RealFaults.*:Terminations/Signals.*")
  foreach(entry IN LISTS ARM64_WINDOW_TESTS)
    string(REGEX MATCH "^([^=]+)=(.*)$" matched ${entry})
    gtest_discover_tests(
      ${CMAKE_MATCH_1} TEST_PREFIX arm64. TEST_FILTER ${CMAKE_MATCH_2} DISCOVERY_TIMEOUT 30
      NO_PRETTY_VALUES
      PROPERTIES LABELS arm64 TIMEOUT 300 FIXTURES_REQUIRED arm64_program PROCESSORS 2
                 ENVIRONMENT CORVANE_UNDER_QEMU=1)
  endforeach()

  add_test(NAME arm64.debian_package
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_CPACK_COMMAND}
                   ${CORVANE_ARM64_DIR} arm64)
  add_test(NAME arm64.debian_package_reproducible
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/rebuilt_package_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_SOURCE_DIR} ${CORVANE_ARM64_DIR}
                   ${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake DEB
                   corvane_${PROJECT_VERSION}_arm64.deb -DCORVANE_BENCH=OFF
                   -DCORVANE_ARM64_SYSROOT=${CORVANE_ARM64_SYSROOT_DIR})
  add_test(NAME arm64.debian_package_same_as_amd64
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/deb_pair_test.sh ${CMAKE_CPACK_COMMAND}
                   ${CMAKE_BINARY_DIR} ${CORVANE_ARM64_DIR}/corvane_${PROJECT_VERSION}_arm64.deb)
  set_tests_properties(arm64.debian_package arm64.debian_package_reproducible
                       arm64.debian_package_same_as_amd64
                       PROPERTIES LABELS "arm64;packaging" TIMEOUT 600
                                  FIXTURES_REQUIRED arm64_program)

  # Runs after every other arm64 test.
  add_test(NAME arm64.system_unchanged
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/arm64_system_test.sh ${CORVANE_ARM64_SYSROOT_DIR})
  set_tests_properties(arm64.system_unchanged PROPERTIES LABELS arm64 TIMEOUT 60
                                                        FIXTURES_CLEANUP arm64_program)
endif()
