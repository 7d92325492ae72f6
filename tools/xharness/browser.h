// The page in a browser, for the window tests and the benchmark: serves a page folder on
// 127.0.0.1 (Python's http.server, one per process), makes the command line that opens it in
// Chromium, Firefox ESR or WebKitGTK's MiniBrowser with a fresh profile on the private X
// server, and reads the program's console and exit status from what the browser writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace browser {

enum class Kind : int32_t { Chromium, Firefox, WebKit };

// The address of `page` (the path after the host, e.g. "/") with `folder` served on
// 127.0.0.1, starting the server for that folder first where another or none runs; "" with
// a reason in `error` when it cannot start.
std::string pageAddress(const std::string& folder, const std::string& page, std::string& error);
// Ends the server that pageAddress started, if any: its address answers no more, as with the
// network gone. The next pageAddress starts a new one, on another port.
void stopServing();
// Whether the server of a page address from pageAddress accepts connections.
bool answers(const std::string& address);

// A new empty folder in $TMPDIR (or /tmp) named after `stem`; "" on failure.
std::string freshFolder(const char* stem);

// The command line that opens `address` in the browser with a fresh profile.
std::vector<std::string> command(Kind kind, const std::string& address);
// The browser's extra environment entries: its home in the profile (and, for MiniBrowser,
// which takes no profile folder, its XDG data, cache and config folders). Where the game's
// environment asks for SDL's disk audio driver and names its file (SDL_AUDIODRIVER=disk,
// SDL_DISKAUDIOFILE=PATH), the browser plays into a private PulseAudio server's silent output
// instead, and what it plays is recorded into PATH as the disk driver would write it (signed 16-bit
// mono samples at 48 kHz), from the first sound until 200 ms of silence. False with a reason in
// `error` when that cannot start.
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

// One message of the page's console, read from what the browser wrote to its output and
// error streams.
struct ConsoleMessage {
    enum class Level : int32_t { Log, Warning, Error };
    Level level;
    std::string text;
};
std::vector<ConsoleMessage> console(const std::string& browserStdout,
                                    const std::string& browserStderr);

// What the page reported as the program's exit status; false while it has reported none.
bool exitStatus(const std::vector<ConsoleMessage>& messages, int32_t& status);
// The program's own output, one line each: what it printed (standard output), and what went
// to its error stream or was any other error in the page's console (Chromium logs every
// level alike: there all of it counts as standard output). The exit report is left out,
// and so are the browser's warnings (Chromium warns that SDL's audio uses a deprecated
// node).
std::string programStdout(const std::vector<ConsoleMessage>& messages);
std::string programStderr(const std::vector<ConsoleMessage>& messages);

}  // namespace browser
