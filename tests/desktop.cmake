# The window tests again on real desktops, each started by the test on its own Xvfb and
# ended with it: the window managers openbox, mutter (X11 mode) and i3, and the compositor
# weston with the game on its XWayland: the targets native+openbox and so on; the
# executables are the same. desktop_test holds what only a desktop can show. The sanitizer build runs
# the same game code under the plain window tests already, so these run in the release
# build only, registered by the `full` preset. Each test runs a server, a desktop and the
# game: it takes both cores, so that another test's load cannot stretch its input timings.
option(CORVANE_DESKTOP_TESTS "Test the game under real window managers and weston" OFF)
if(NOT CORVANE_SANITIZE)
  # The SDL2 host's key mapping in a real window, read back through the surface. It ends
  # with SDL still open, which the leak checker of the sanitizer build would report.
  add_executable(host_keys_test host_keys_test.cpp)
  target_link_libraries(host_keys_test PRIVATE corvane_surface corvane_host_sdl corvane_xharness
                        GTest::gtest_main)
  gtest_discover_tests(host_keys_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS window TIMEOUT 120)
endif()

if(CORVANE_DESKTOP_TESTS AND NOT CORVANE_SANITIZE)
  add_executable(desktop_test desktop_test.cpp)
  target_link_libraries(desktop_test PRIVATE corvane_xsession corvane_control
                        corvane_scripted_host GTest::gtest_main)
  add_dependencies(desktop_test corvane)
  # A desktop places the window itself; under weston a warp does not move the pointer the
  # player sees. desktop_test's cases each belong to one kind of desktop: the compositor's to
  # weston, replacing the window manager to openbox and i3 (mutter takes over from openbox;
  # replaced itself, mutter 48 leaves every window it managed unmapped).
  corvane_layer_runs(TARGET native+openbox native+mutter native+i3 PREFIX @/
                     RUNS "window_test=-WindowTest.OnABareServer*" "window_play_test=*"
                     PROPERTIES LABELS desktop)
  corvane_layer_runs(TARGET native+openbox native+i3 PREFIX @/
                     RUNS "desktop_test=DesktopTest.Replacing*" PROPERTIES LABELS desktop)
  corvane_layer_runs(
    TARGET native+weston PREFIX weston/
    RUNS "window_test=-WindowTest.OnABareServer*:WindowTest.WhereWarpsMove*" "window_play_test=*"
         "desktop_test=DesktopTest.WhereWarps*:Signals/CompositorEnds.*"
    PROPERTIES LABELS desktop)
endif()
