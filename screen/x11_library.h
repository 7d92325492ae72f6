// Xlib, as SDL's X11 driver loaded it: the game does not link it, and asks it only what SDL
// does not say.
#pragma once

namespace x11library {

// The address of Xlib's function `name`, or nullptr while SDL has not loaded Xlib. The
// library is opened once, on the first call that finds it loaded.
void* function(const char* name);

}  // namespace x11library
