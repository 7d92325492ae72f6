// Every question the SDL2 host asks of the operating system and its window system. Exactly
// one host_platform_<system>.cpp is built into the program; the rest of the host is the
// same everywhere.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace platform {

// SDL hints of this system, set before SDL starts: its video driver, its window manager's
// habits.
void setHints();

// What openWindow reports when SDL's video cannot start.
const char* videoUnavailable();

// Called once the video is up: how the program ends if the window system goes away.
void watchDisplay();

// SDL window flags this system's window needs beside the host's own.
Uint32 windowFlags();

// Called once the window is shown, before its first frame, with the frame's size.
void windowShown(SDL_Window* window, int32_t width, int32_t height);

// Gives the window the size of a frame scaled to width x height device pixels.
void resizeWindow(SDL_Window* window, int32_t width, int32_t height);

// The desktop's scale where the window is, in quarters (4 is 100 %, 8 is 200 %): the host
// shows each frame pixel on that many quarters of a device pixel each way. A system that
// scales windows itself answers 4.
int32_t displayScaleQuarters(SDL_Window* window);

// Sleeps until an SDL event is queued or ms milliseconds have passed (host::UNTIL_EVENT: no
// limit); true with the event taken off the queue when one came.
bool waitEvent(SDL_Event& event, int32_t ms);

// True while keys reach the window although SDL does not call it active.
bool keysFollowPointer(SDL_Window* window);

// True where a pointer warp does not move the pointer the player sees.
bool warpsIgnored(SDL_Window* window);

// Called before SDL's audio starts: keeps the sound libraries off the console.
void quietAudioLibraries();

// True while the open audio device plays nothing and will not until something outside the
// program changes, as a browser's audio does before the player's first click or key: the
// tone then counts as played once its own length has passed.
bool toneHeldBack();

// How long sound handed to the open audio device takes to be heard beyond the device's own
// buffer: what the system adds after it, where closing the device would cut that short.
int32_t outputLatencyMs();

// The name the program was started as, in UTF-8.
std::string programPath();

// Ends the process at once with this status, running no exit-time handlers.
[[noreturn]] void endProcess(int32_t status);

#ifdef __EMSCRIPTEN__
// Shows rectangles of the window surface on the page's canvas. SDL's own update copies the
// whole surface, whatever the rectangles: at a phone's scale that is millions of pixels for
// a changed outline.
void showSurfaceRects(SDL_Surface* surface, const SDL_Rect* rects, int32_t count);
#endif

}  // namespace platform
