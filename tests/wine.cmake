# The Windows program (built by the `windows` preset: `make windows-package`) under Wine:
# the window tests again, in the test's own Xvfb, with one fresh Wine prefix for the whole
# run; the installer and the zip; and the DLLs the program imports. Registered by the `full`
# preset.
option(CORVANE_WINE_TESTS "Test the Windows program under Wine" OFF)
set(WINE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)

if(CORVANE_WINE_TESTS AND NOT CORVANE_SANITIZE)
  corvane_program_present(windows_program ${CORVANE_WINDOWS_DIR}/corvane.exe
                          "make windows-package" wine)
  corvane_wine_prefix(wine ${WINE_PREFIX})

  # The same test programs as the Linux window tests; one Wine test at a time, since they
  # share the prefix and its wineserver, and with both cores to itself: wineserver kills a
  # process that has not finished exiting a second after it asked to end, which a machine
  # busy with other tests can stretch to (seen as exit status 137).
  # The scripted-host cases in them ran in the Linux layers already. Left out too: a lost X
  # server and a missing DISPLAY, which end Wine rather than the game, the signals, which
  # Windows programs do not get, and the X focus moved to another client's window or to
  # PointerRoot, which Wine with no window manager does not take for a lost activation (its
  # program keeps the outline with or without the game's idle wait).
  corvane_layer_runs(
    TARGET wine PREFIX wine.
    RUNS "window_test=-WindowTest.SaysWhyInOneLineAndEndsWithStatusOneWhenTheXServerGoes:Displays/NoDisplayTest.*:WindowTest.OnABareServerTheOutlineFollowsTheFocus*"
         "window_play_test=*" "window_soak_test=*"
         "faults_test=-NoSoundDevice.*:Terminations/Signals.*"
    PROPERTIES LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK wine)

  add_test(NAME wine.windows_imports
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports_test.sh
                   ${CORVANE_WINDOWS_DIR}/corvane.exe)
  set_tests_properties(wine.windows_imports PROPERTIES LABELS wine TIMEOUT 30
                                                       FIXTURES_REQUIRED windows_program)

  add_test(NAME windows_zip_reproducible
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/rebuilt_package_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_SOURCE_DIR} ${CORVANE_WINDOWS_DIR}
                   ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake ZIP
                   corvane-${PROJECT_VERSION}-windows-x64.zip)
  set_tests_properties(windows_zip_reproducible PROPERTIES LABELS "wine;packaging" TIMEOUT 600
                                                          FIXTURES_REQUIRED windows_program)

  add_executable(windows_packages_test windows_packages_test.cpp)
  target_link_libraries(windows_packages_test PRIVATE corvane_xsession corvane_scripted_host
                                                GTest::gtest_main)
  target_compile_definitions(
    windows_packages_test PRIVATE CORVANE_VERSION="${PROJECT_VERSION}"
                                  CORVANE_WINDOWS_DIR="${CORVANE_WINDOWS_DIR}"
                                  CORVANE_WINE_PREFIX="${WINE_PREFIX}")
  corvane_layer_runs(TARGET wine PREFIX wine. RUNS "windows_packages_test=*"
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine RESOURCE_LOCK wine)
endif()
