// What the Windows program under Wine needs on the private X server beyond being started:
// the window and focus events that Wine's own bookkeeping misses there.
#pragma once

#include <string>

namespace wine {

// Called once the program's window is found. Wine keeps a mouse button down for the rest of
// the prefix when its release reaches no Wine window (a game ended by a press is gone
// before the release), and SDL on Windows then drops the next window's first press of that
// button as the click that activated it. A release of every button is sent to the new
// window, which sets Wine's state right; the game sees at most a button-up.
void windowFound(const std::string& displayName, unsigned long window);

// Called after the test gives the program's window the X keyboard focus. Wine activates a
// window when a window manager offers it the focus (WM_TAKE_FOCUS), not on the X focus
// alone; with no window manager here, the offer is sent as one would send it.
void focusGiven(const std::string& displayName, unsigned long window);

}  // namespace wine
