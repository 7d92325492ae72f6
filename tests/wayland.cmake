# The real game as a native Wayland client with no X display, at output scales 1 and 2: under
# sway its window, its frame as exact blocks of the output's pixels, hover, moves, deals and
# replays by the real pointer, the ways out and its console, driven through swaymsg and
# wtype and read back with grim; under weston its frame. The compositor runs as user 65534
# under root, as sway refuses root (tests/wayland_session.h). The sanitizer build runs the
# X11 layers.
if(NOT CORVANE_SANITIZE)
  add_library(corvane_wayland_session STATIC wayland_session.cpp)
  target_link_libraries(corvane_wayland_session PUBLIC corvane_target
                        PRIVATE corvane_png nlohmann_json::nlohmann_json)

  add_executable(wayland_test wayland_test.cpp)
  target_link_libraries(wayland_test PRIVATE corvane_wayland_session corvane_xsession
                                             corvane_scripted_host corvane_test_support
                                             GTest::gtest_main)
  add_dependencies(wayland_test corvane)

  corvane_layer_runs(TARGET native PREFIX wayland. RUNS "wayland_test=*"
                     PROPERTIES LABELS wayland)
endif()
