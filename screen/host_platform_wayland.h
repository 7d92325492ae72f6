// The Wayland side of the Linux host: on a Wayland session the game is a native Wayland
// client through SDL's Wayland driver. Nothing here touches Xlib; host_platform_linux.cpp
// asks these first and keeps what needs Xlib to an X display.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace waylandhost {

// True where the session names a Wayland display that libwayland can look for
// (WAYLAND_DISPLAY, and XDG_RUNTIME_DIR unless that is a full path): only then is SDL's
// Wayland driver tried, as otherwise libwayland prints its complaint to the console.
bool sessionOffered();

// True once SDL's video runs on its Wayland driver.
bool active();

// Called once SDL's video is up on Wayland, before the window opens.
void watchDisplay();

// Device pixels per frame pixel, in quarters: those of the window surface SDL gives the
// window, which keeps the frame's size in logical units.
int32_t scaleQuarters(SDL_Window* window);

// The window's flags on Wayland.
Uint32 windowFlags();

// Called once the window is shown, with its fixed size.
void windowShown(SDL_Window* window, int32_t width, int32_t height);

}  // namespace waylandhost
