// The page in a browser, for the window tests and the benchmark: the command lines that open
// it in Chromium, Firefox ESR or WebKitGTK's MiniBrowser with a fresh profile on the private
// X server, or in headless Chromium driven over its DevTools pipe, their environment, and
// their windows' titles. The page's server is tools/xharness/page_server.h, the recording of
// its sound sound_recorder.h, its console console.h, its canvas and buttons page.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xharness/page_server.h"

namespace browser {

enum class Kind : int32_t { Chromium, Firefox, WebKit };

// A new empty folder in $TMPDIR (or /tmp) named after `stem`; "" on failure.
std::string freshFolder(const char* stem);

// The command line that opens `address` in the browser's window with a fresh profile.
std::vector<std::string> command(Kind kind, const std::string& address);
// The command line of headless Chromium with the remote-debugging pipe and a fresh profile
// in `folder`, on a blank page, at `deviceRatio` device pixels a CSS pixel from the start,
// as on a phone (emulated later, the page's layout is rounded to whole CSS pixels).
std::vector<std::string> headlessChromiumCommand(const std::string& folder, double deviceRatio);
// The browser's extra environment entries: its home in the profile (and, for MiniBrowser,
// which takes no profile folder, its XDG data, cache and config folders). Where the game's
// environment asks for SDL's disk audio driver and names its file (SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE=PATH), the browser plays into the recorder's silent output instead, and
// what it plays is recorded into PATH (tools/xharness/sound_recorder.h). False with a reason
// in `error` when that cannot start.
bool environment(Kind kind, const std::vector<std::string>& gameEnvironment,
                 std::vector<std::string>& environment, std::string& error);
// Removes the last profile made, by a command or by freshProfile.
void removeProfile();
// A new empty profile folder named after `stem`, in place of the last one; "" on failure.
std::string freshProfile(const char* stem);

// Called once the page's window is found on the X display `displayName`. MiniBrowser's
// full-screen request needs a window manager; on a bare server its window keeps its own
// 1024 × 768 whatever the screen, so it is made to fill the screen, as Firefox's kiosk
// window does.
void windowFound(Kind kind, const std::string& displayName, unsigned long window);

// The colour of the page around the canvas, as 0xRRGGBB.
constexpr uint32_t PAGE_BACKGROUND = 0x1e2a36;

// The browser's window title for a page of this title, and the page's title in a browser's
// window title (without the browser's own name after it).
std::string windowTitle(Kind kind, const std::string& pageTitle);
std::string pageTitle(const std::string& windowName);

}  // namespace browser
