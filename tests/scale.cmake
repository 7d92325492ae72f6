# The real game on a scaled desktop: the harness starts its Xvfb that much larger, announces
# the scale as desktops do (Xft.dpi), and works in frame pixels, so that the window tests
# run unchanged. At 200 %: the window's size, hints and place, the warp, the pointer read
# through every device pixel at a tile's edge, hover, a whole game, and every frame pixel
# an exact 2 x 2 block in every image the tests read. At 150 %: the size and the exact
# colour of every tile's interior. The sanitizer build runs the same host code at 100 %.

# The scaling arithmetic and the scaled copy on small frames.
add_executable(host_scale_test host_scale_test.cpp)
target_link_libraries(host_scale_test PRIVATE corvane_host_scale GTest::gtest_main)
gtest_discover_tests(host_scale_test DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES)

# The real game at 200 % and 150 %.
add_executable(scale_test scale_test.cpp)
target_link_libraries(scale_test PRIVATE corvane_xsession corvane_scripted_host corvane_test_support
                      GTest::gtest_main)
add_dependencies(scale_test corvane)

if(NOT CORVANE_SANITIZE)
  foreach(scale_target_filter
          200:scale_test:*
          200:window_test:WindowTest.OpensCentred*:WindowTest.SpaceDeals*
          200:window_play_test:WindowPlay.TheOutline*:WindowPlay.AWholeGame*
          150:scale_test:ScaleTest.TheWindowTakes*:ScaleTest.EveryDevicePixel*)
    string(REPLACE ":" ";" scale_target_filter ${scale_target_filter})
    list(POP_FRONT scale_target_filter scale target)
    list(JOIN scale_target_filter ":" filter)
    gtest_discover_tests(${target} TEST_PREFIX scale${scale}. TEST_FILTER ${filter}
                         DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
                         PROPERTIES LABELS scale TIMEOUT 300
                                    ENVIRONMENT CORVANE_TEST_SCALE=${scale})
  endforeach()
endif()
