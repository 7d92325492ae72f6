# The real game on a scaled desktop: the harness starts its Xvfb that much larger, announces
# the scale as desktops do (Xft.dpi; under Wine the prefix's LogPixels), and works in frame
# pixels, so that the window tests run unchanged. At 200 %: the window's size, hints and
# place, the warp, the pointer read through every device pixel at a tile's edge, hover, a
# whole game, and every frame pixel an exact 2 x 2 block in every image the tests read. At
# 150 %: the size and the exact colour of every tile's interior.

# The scaling arithmetic and the scaled copy on small frames.
add_executable(host_scale_test host_scale_test.cpp)
target_link_libraries(host_scale_test PRIVATE corvane_host_scale GTest::gtest_main)
gtest_discover_tests(host_scale_test DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES)

add_executable(scale_test scale_test.cpp)
target_link_libraries(scale_test PRIVATE corvane_xsession corvane_scripted_host corvane_test_support
                      GTest::gtest_main)
add_dependencies(scale_test corvane)

# The reruns at each scale: the executable and its filter.
set(SCALE_200_RUNS "scale_test=*"
                   "window_test=WindowTest.OpensCentred*:WindowTest.OnABareServerTheWindowOpens*:WindowTest.WhereWarpsMove*:WindowTest.SpaceDeals*"
                   "window_play_test=WindowPlay.TheOutline*:WindowPlay.AWholeGame*")
set(SCALE_150_RUNS "scale_test=ScaleTest.TheWindowTakes*:ScaleTest.EveryDevicePixel*")

# On X11, in the release build: Xvfb alone. The sanitizer build runs the host at 100 %.
if(NOT CORVANE_SANITIZE)
  foreach(scale 200 150)
    corvane_layer_runs(TARGET native+scale${scale} PREFIX scale${scale}. RUNS ${SCALE_${scale}_RUNS}
                       PROPERTIES LABELS scale PROCESSORS 1)
  endforeach()
endif()

# Under Wine, with the Windows program (the `full` preset): each scale in a Wine prefix of
# its own whose LogPixels (HKCU\Control Panel\Desktop) say the scale, since a prefix's scale
# holds for every program in it. One Wine test at a time with both cores, as in wine.cmake.
if(CORVANE_WINE_TESTS AND NOT CORVANE_SANITIZE)
  foreach(scale 200 150)
    set(prefix ${WINE_PREFIX}-scale${scale})
    add_test(NAME wine_prefix_setup_scale${scale}
             COMMAND ${WINE_PREFIX_SCRIPT} setup ${prefix} ${scale})
    add_test(NAME wine_prefix_cleanup_scale${scale}
             COMMAND ${WINE_PREFIX_SCRIPT} cleanup ${prefix})
    set_tests_properties(wine_prefix_setup_scale${scale} PROPERTIES
                         FIXTURES_SETUP wine_scale${scale} FIXTURES_REQUIRED windows_program)
    set_tests_properties(wine_prefix_cleanup_scale${scale} PROPERTIES
                         FIXTURES_CLEANUP wine_scale${scale})
    set_tests_properties(wine_prefix_setup_scale${scale} wine_prefix_cleanup_scale${scale}
                         PROPERTIES LABELS wine TIMEOUT 300 RESOURCE_LOCK wine)
  endforeach()
  foreach(scale 200 150)
    corvane_layer_runs(TARGET wine+scale${scale} PREFIX wine.scale${scale}. RUNS ${SCALE_${scale}_RUNS}
                       PROPERTIES LABELS wine FIXTURES_REQUIRED wine_scale${scale} RESOURCE_LOCK wine)
  endforeach()
endif()
