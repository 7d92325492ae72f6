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
  corvane_layer_runs(TARGET native+scale200 PREFIX @. RUNS ${SCALE_200_RUNS}
                     PROPERTIES LABELS scale PROCESSORS 1)
  corvane_layer_runs(TARGET native+scale150 PREFIX @. RUNS ${SCALE_150_RUNS}
                     PROPERTIES LABELS scale PROCESSORS 1)
endif()

# Under Wine, with the Windows program (the `full` preset): each scale in a Wine prefix of
# its own whose LogPixels (HKCU\Control Panel\Desktop) say the scale, since a prefix's scale
# holds for every program in it. One Wine test at a time with both cores, as in wine.cmake.
# Wine 10 (Debian 13) takes a per-monitor aware window's frame at the prefix's DPI but has
# its X11 driver take it at the 96 DPI it reports for the monitor: a window asked for at
# 1000 x 1218 got a client area of 990 x 1157 and an X window of 992 x 1184, so no window is
# exact there. The scaled runs need a Wine before 10; the unscaled ones run on every Wine.
execute_process(COMMAND wine --version OUTPUT_VARIABLE WINE_VERSION ERROR_QUIET
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^wine-([0-9]+)" WINE_MAJOR "${WINE_VERSION}")
set(WINE_MAJOR "${CMAKE_MATCH_1}")
if(NOT CORVANE_WINE_TESTS OR CORVANE_SANITIZE)
  # No Wine runs in this build.
elseif(WINE_MAJOR LESS 10)
  corvane_wine_prefix(wine_scale200 ${WINE_PREFIX}-scale200 200)
  corvane_wine_prefix(wine_scale150 ${WINE_PREFIX}-scale150 150)
  corvane_layer_runs(TARGET wine+scale200 PREFIX wine.@. RUNS ${SCALE_200_RUNS}
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine_scale200 RESOURCE_LOCK wine)
  corvane_layer_runs(TARGET wine+scale150 PREFIX wine.@. RUNS ${SCALE_150_RUNS}
                     PROPERTIES LABELS wine FIXTURES_REQUIRED wine_scale150 RESOURCE_LOCK wine)
else()
  message(STATUS "${WINE_VERSION}: the scaled Wine runs are left out (tests/scale.cmake)")
endif()
