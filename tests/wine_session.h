// The window tests against the Windows program under Wine: what Wine needs beyond starting
// the program (tests/program_launch.h), when CORVANE_UNDER_WINE=1 is in the test's
// environment.
#pragma once

#include <string>

namespace wine_session {

// True when the tests drive the Windows program.
bool active();

// The Wine prefix of the run: the shared one, or at a desktop scale (CORVANE_TEST_SCALE) one
// of that scale's own, "<prefix>-scale<percent>", whose LogPixels say the scale.
std::string prefix();

// Called once the game's window is found. Wine keeps a mouse button down for the rest of
// the prefix when its release reaches no Wine window (a game ended by a press is gone
// before the release), and SDL on Windows then drops the next window's first press of that
// button as the click that activated it. Under Wine, a release of every button is sent to
// the new window, which sets Wine's state right; the game sees at most a button-up.
void windowFound(const std::string& displayName, unsigned long window);

// Called after the test gives the game's window the X keyboard focus. Wine activates a
// window when a window manager offers it the focus (WM_TAKE_FOCUS), not on the X focus
// alone; with no window manager here, the offer is sent under Wine as one would send it.
void focusGiven(const std::string& displayName, unsigned long window);

}  // namespace wine_session
