# The page (built by the `web` preset: `make web-package`) in Chromium, Firefox ESR and
# WebKitGTK's MiniBrowser: the window tests that apply to a page, each browser in the test's
# own Xvfb, loading the page from 127.0.0.1. Registered by the `full` preset.
option(CORVANE_WEB_TESTS "Test the page in Chromium, Firefox ESR and WebKit" OFF)

if(CORVANE_WEB_TESTS AND NOT CORVANE_SANITIZE)
  corvane_program_present(web_page ${CORVANE_WEB_DIR}/corvane-${PROJECT_VERSION}-web.zip
                          "make web-package" web)

  # What a page cannot have is filtered out: a centred window of its own (the canvas sits in
  # the page), a close box (it would close the browser, not the program), and the X
  # display's faults and signals (the browser's, not the program's). The scripted-host
  # cases ran in the Linux layers already. Firefox ESR runs a smaller set: it starts more
  # slowly, and Chromium covers the rest. Its whole game is the one without sound: here its
  # audio never starts, which the game takes as no sound device, while Chromium plays the
  # beep into a recorded PulseAudio sink (window_play_test's whole game).
  set(CHROMIUM_TESTS
      "window_test=WindowTest.Opens*:WindowTest.SpaceDeals*:WaysOut/ExitTest.*/EscapeKey:WaysOut/ExitTest.*/RightButton"
      "window_play_test=*" "window_soak_test=*" "faults_test=RealFaults.*")
  # Where a page cannot move the pointer, the game goes by the real one (desktop_test has
  # that case for weston, whose warps do not move it either).
  if(TARGET desktop_test)
    list(APPEND CHROMIUM_TESTS "desktop_test=DesktopTest.WhereWarps*")
  endif()
  set(FIREFOX_TESTS
      "window_test=WindowTest.Opens*:WindowTest.SpaceDeals*:WaysOut/ExitTest.*/EscapeKey"
      "window_play_test=WindowPlay.TheOutline*" "faults_test=RealFaults.*")
  # WebKit (MiniBrowser, the engine of Safari): the first frame and hover, moves, deal and
  # replay by the real pointer, the commands and ways out, and the soundless whole game (its
  # recorded beep is cut short, see target.cpp). The soak and the second whole game are
  # Chromium's alone, to keep the web layer short.
  set(WEBKIT_TESTS
      "window_test=WindowTest.Opens*:WindowTest.SpaceDeals*:WaysOut/ExitTest.*/EscapeKey:WaysOut/ExitTest.*/RightButton"
      "window_play_test=WindowPlay.TheOutline*:WindowPlay.Moves*" "faults_test=RealFaults.*")
  if(TARGET desktop_test)
    list(APPEND WEBKIT_TESTS "desktop_test=DesktopTest.WhereWarps*")
  endif()
  # What only the page does: its end page, its bad starts, and its buttons by mouse.
  add_executable(web_page_test web_page_test.cpp)
  target_link_libraries(web_page_test PRIVATE corvane_xsession corvane_scripted_host
                        corvane_test_support GTest::gtest_main)
  # Chromium's window here has a size of its own, whatever the screen; its fit to a small
  # screen is the phone layer's (phone.cmake), while Firefox's window follows the screen.
  list(APPEND CHROMIUM_TESTS "web_page_test=-WebPage.InASmallWindow*")
  list(APPEND FIREFOX_TESTS "web_page_test=*")
  list(APPEND WEBKIT_TESTS "web_page_test=*")

  corvane_layer_runs(TARGET chromium PREFIX chromium. RUNS ${CHROMIUM_TESTS}
                     PROPERTIES LABELS web FIXTURES_REQUIRED web_page RESOURCE_LOCK web)
  corvane_layer_runs(TARGET firefox PREFIX firefox. RUNS ${FIREFOX_TESTS}
                     PROPERTIES LABELS web FIXTURES_REQUIRED web_page RESOURCE_LOCK web)
  corvane_layer_runs(TARGET webkit PREFIX webkit. RUNS ${WEBKIT_TESTS}
                     PROPERTIES LABELS web FIXTURES_REQUIRED web_page RESOURCE_LOCK web)
endif()
