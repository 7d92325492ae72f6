// What the files of the SDL2 host share: the window, the 8-bit copy of the frame shown in
// it, and the event pump. Only host_*.cpp include this; the game sees host.h.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "screen/host.h"

namespace sdlhost {

extern SDL_Window* window;
extern SDL_Surface* frameSurface;  // 8-bit copy of the game's frame, with the palette
extern int32_t windowWidth;        // the frame's size
extern int32_t windowHeight;
// The desktop's scale in quarters (4: one frame pixel is one device pixel), and the client
// area's size in device pixels.
extern int32_t scaleQuarters;
extern int32_t deviceWidth;
extern int32_t deviceHeight;

// Copies the rectangle of the frame copy to the window and shows it (host_window.cpp).
void present(SDL_Rect rect);
SDL_Rect wholeWindow();

// Sizes the window for the desktop's scale where it is now, when that differs from the
// scale shown; the caller repaints (host_window.cpp).
void followScale();

// Reads the window system's pending input into SDL's queue, at most once a millisecond
// (host_events.cpp).
void pumpEvents();

// Motion already read from the window system predates a warp: drops it from every queue
// (host_events.cpp).
void dropQueuedMotion();

// Called for each motion event taken: the pointer state is SDL's own again (host_pointer.cpp).
void motionSeen();

// A key press as the game's event; false for a press that is no key of its own: a
// modifier, or a key whose text event follows and stands for it (host_keys.cpp).
bool translateKey(const SDL_Keysym& keysym, host::Event& event);

// Splits UTF-8 text into at most `capacity` code points, dropping malformed bytes; returns
// how many (host_keys.cpp).
int32_t decodeText(const char* text, int32_t* codePoints, int32_t capacity);

}  // namespace sdlhost
