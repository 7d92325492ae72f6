// The page's console as a browser reports it: what the window tests read from the output and
// error streams of Chromium, Firefox ESR and WebKitGTK's MiniBrowser, and what headless
// Chromium sends over its DevTools pipe (tools/xharness/devtools.h), in one form; and the
// program's own output, errors and exit status told apart from the browser's lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace console {

// One message of the page's console: its type as the page's console names it ("log",
// "info", "warning", "error", ...), and its text.
struct Message {
    std::string type;
    std::string text;
};

// The page's messages in what the browser wrote to its output and error streams; the
// browser's own warnings (Chromium warns that SDL's audio uses a deprecated node) come as
// "warning".
std::vector<Message> read(const std::string& browserStdout, const std::string& browserStderr);

// What the page reported as the program's exit status; false while it has reported none.
bool exitStatus(const std::vector<Message>& messages, int32_t& status);
// The program's own output, one line each: what it printed (standard output), and what went
// to its error stream or was any other error in the page's console (Chromium logs every
// level alike: there all of it counts as standard output). The exit report is left out,
// and so are the browser's warnings.
std::string programStdout(const std::vector<Message>& messages);
std::string programStderr(const std::vector<Message>& messages);

}  // namespace console
