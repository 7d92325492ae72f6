// A private Wayland compositor with the real game in it as a native Wayland client, for
// tests: starts sway or weston with one output at a whole scale, starts the program under
// test through the target module (tools/xharness/target.h) with no X display, finds its
// window, reads the frame back from screenshots (sway's grim, weston's screenshooter) and,
// under sway, drives the pointer (swaymsg) and keys (wtype). One session per test process
// at a time.
//
// sway refuses to run as root, so under root the compositor runs as the unprivileged user
// 65534 in a runtime folder that user owns; the game and the tools, started as root, reach
// its sockets there all the same (the game by the socket's full path in WAYLAND_DISPLAY).
//
// On its headless back end sway has no input devices at all: its seat offers clients no
// pointer and no keyboard. The tests that give input run sway on its X11 back end instead,
// its output a window on a private Xvfb that brings a pointer and a keyboard. weston's
// headless back end offers no seat either, which SDL 2.26.5's Wayland driver does not
// survive (it crashes in SDL_Init), so weston runs on its X11 back end only. The game sees
// no X display in any of them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/xharness/xserver.h"

namespace wayland_session {

enum class Compositor : int32_t { SwayHeadless, SwayOnX11, WestonOnX11 };

// Bounds for the compositor, the game's window or a screen to appear, and for an exit.
constexpr int32_t SHOW_MS = 10000;
constexpr int32_t EXIT_MS = 3000;

// Starts the compositor with one output at `scale` (1 or 2) whose logical size holds the
// game's window; false with a reason on failure.
bool startCompositor(Compositor compositor, int32_t scale, std::string& error);

// Runs the game (or `program` in its place) on the compositor with no X display, these extra
// "NAME=value" entries first in its environment, its stdout and stderr going to files.
bool startGame(std::string& error, const std::vector<std::string>& extra = {},
               const std::string& program = "");
// The running game's process (or the program's given in its place).
pid_t gameProcess();

// The compositor's runtime folder, where its sockets are.
std::string runtimeFolder();

// Ends the running game at once, leaving the compositor for the next start.
void endGame();

// Kills whatever is still running and removes the session's files.
void stop();

// Ends the compositor under the running game, as one that crashes or logs out does.
void killCompositor();

// Under sway: adds an output of the given scale beside the first and moves the game's window
// there, as a player drags it to another monitor; the session then reads it there.
bool moveToNewOutput(int32_t scale);

// Waits for the game's window and reads where its client area sits: in sway's tree once sway
// floats it; under weston, which tells nothing of its windows, at the output's top-left
// corner, where the kiosk shell puts it. The pointer moves off it there.
bool findWindow(int32_t timeoutMs);
// The window's title and its client area's size in the output's logical units; false where
// the compositor does not tell them (weston).
bool windowFacts(std::string& title, int32_t& width, int32_t& height);

// The client area as the screenshot shows it, in device pixels; and a rectangle of it given
// in frame pixels, read alone (quicker, as for a latency).
xserver::Image grabDeviceClient();
xserver::Image grabDeviceRect(int32_t x, int32_t y, int32_t width, int32_t height);

// The client area read back in the game's frame pixels: true where every frame pixel shows
// as one exact block of scale x scale device pixels; else false with the first frame pixel
// that does not in (badX, badY).
bool grabFrame(xserver::Image& frame, int32_t& badX, int32_t& badY);

// Polls the frame until `holds` is true for it or the time is up; the last frame read goes
// to `last`.
bool waitForFrame(const std::function<bool(const xserver::Image&)>& holds, int32_t timeoutMs,
                  xserver::Image& last);

// Input through sway (on its X11 back end), positions in the game's frame pixels: the pointer
// (which SDL reports in logical units, one a frame pixel), a button held ~150 ms (the game reads
// button levels), a key by its XKB name, and the close request of the window's close box.
void movePointer(int32_t x, int32_t y);
void movePointerOff();           // to the output's top-left corner, outside the window
void click(const char* button);  // "button1" left, "button3" right
void tapKey(const char* keyName);
bool requestClose();  // false where sway found no window of the game's to close

// Waits for the game to end: its status, or -1 where it did not end in time (then killed).
int32_t waitExit(int32_t timeoutMs);
bool running();
std::string capturedStdout();
std::string capturedStderr();

}  // namespace wayland_session
