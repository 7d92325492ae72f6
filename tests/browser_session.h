// The window tests against the page in a browser. With CORVANE_BROWSER=chromium or firefox in
// a test's environment, the harness serves the built page on 127.0.0.1 (Python's
// http.server, one per test process), starts that browser on it in the test's Xvfb instead
// of the program, drives the canvas where the page shows it, and reads the program's console
// and exit status from the browser's console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace browser_session {

// True when the tests drive the page.
bool active();
const char* browserName();

// The page's address on the running server, starting the server on first use; "" with a
// reason in `error` when it cannot start. `page` is the path after the host, e.g. "/".
std::string pageAddress(const std::string& page, std::string& error);

// The command line that opens `address` in the chosen browser with a fresh profile, and the
// browser's extra environment entries.
std::vector<std::string> browserCommand(const std::string& address);
std::vector<std::string> browserEnvironment();
// Removes the profile the last browserCommand made.
void removeProfile();

// The colour of the page around the canvas, as 0xRRGGBB.
constexpr uint32_t PAGE_BACKGROUND = 0x1e2a36;

// The browser's title for the page's tab, without the browser's own name after it.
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
// The program's own output: what it printed (standard output) and what went to its error
// stream or the console's warnings and errors, one line each; the exit report is left out.
std::string programStdout(const std::vector<ConsoleMessage>& messages);
std::string programStderr(const std::vector<ConsoleMessage>& messages);

}  // namespace browser_session
