# The arm64 program (built by the `arm64` preset: `make arm64-package`) under qemu-user: the
# window tests that prove the program, again, in the test's own Xvfb; its Debian package; and
# the machine's package system left as it was. Registered by the `full` preset.
option(CORVANE_ARM64_TESTS "Test the arm64 program under qemu-user" OFF)

if(CORVANE_ARM64_TESTS AND NOT CORVANE_SANITIZE)
  corvane_program_present(arm64_program ${CORVANE_ARM64_DIR}/corvane_${PROJECT_VERSION}_arm64.deb
                          "make arm64-package" arm64)

  # The tests of start-up and the first frame, the commands and the ways out, a whole game
  # with every tile compared, the random-input soak, and the faults of the environment.
  # Their scripted-host cases ran in the Linux layers already. The emulated program's
  # timings (the silent beep's quarter second, the pauses) must not be stretched by another
  # test's load.
  corvane_layer_runs(
    TARGET qemu PREFIX arm64.
    RUNS "window_test=WindowTest.OpensCentred*:WindowTest.OnABareServer*:WindowTest.WhereWarpsMove*:WindowTest.SpaceDeals*:WaysOut/ExitTest.*:Displays/NoDisplayTest.*"
         "window_play_test=WindowPlay.AWholeGame*" "window_soak_test=*"
         "faults_test=RealFaults.*:Terminations/Signals.*"
    PROPERTIES LABELS arm64 FIXTURES_REQUIRED arm64_program)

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
