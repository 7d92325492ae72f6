# The page on phone and tablet screens in headless Chromium, driven over its DevTools
# protocol (the phone target): fit, touch, the page's buttons, installing and offline play,
# the board read back from the browser's screenshots.
if(CORVANE_WEB_TESTS AND NOT CORVANE_SANITIZE)
  add_executable(phone_test phone_test.cpp)
  target_link_libraries(phone_test PRIVATE corvane_devtools corvane_xsession corvane_readback
                        corvane_control corvane_scripted_host corvane_test_support corvane_png
                        GTest::gtest_main)
  corvane_layer_runs(TARGET phone PREFIX phone. RUNS "phone_test=*"
                     PROPERTIES LABELS web FIXTURES_REQUIRED web_page RESOURCE_LOCK web)
endif()
