// The page's console told apart from the browser's own output, from lines as Chromium,
// Firefox ESR and WebKitGTK's MiniBrowser write them: only what the page's script logged is
// the program's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/xharness/console.h"

namespace {

// Firefox's web-compatibility add-on, on a new profile, logs into the same output as the
// page (seen on a freshly installed machine); then the page's own lines.
constexpr const char* FIREFOX_OUTPUT =
    "console.log: \"Registered still-not-active content scripts for a site\" "
    "[{id:\"webcompat intervention\", runAt:\"document_start\"}]\n"
    "console.log: Enabled UA override for a site\n"
    "console.log: \"the program's line\"\n"
    "console.error: \"corvane: the program's error\"\n"
    "JavaScript error: resource://gre/modules/Example.sys.mjs, line 1: a browser fault\n"
    "JavaScript error: http://127.0.0.1:8000/start.js, line 9: a page fault\n"
    "console.info: \"corvane exited with status 0\"\n";

// Chromium logs every console message alike, with its source: only start.js is the page's.
constexpr const char* CHROMIUM_ERRORS =
    "[1:2:3/4.5:INFO:CONSOLE(212)] \"the program's line\", source: "
    "http://127.0.0.1:8000/start.js (212)\n"
    "[1:2:3/4.5:INFO:CONSOLE(80)] \"The ScriptProcessorNode is deprecated.\", source: "
    "http://127.0.0.1:8000/corvane.js (80)\n"
    "[1:2:3/4.5:INFO:CONSOLE(220)] \"corvane exited with status 0\", source: "
    "http://127.0.0.1:8000/start.js (220)\n";

// MiniBrowser writes every console message with its source and level, and the engine's
// report of an uncaught error besides: only start.js's lines count, at their own level
// (start.js reports the page's faults itself, so the engine's report is left out).
constexpr const char* WEBKIT_ERRORS =
    "Failed to create /tmp/x/cache for shader cache (No such file or directory)---disabling.\n"
    "http://127.0.0.1:8000/start.js:231:47: CONSOLE LOG the program's line\n"
    "http://127.0.0.1:8000/start.js:232:50: CONSOLE ERROR corvane: the program's error\n"
    "http://127.0.0.1:8000/corvane.js:80:3: CONSOLE WARN a warning of the runtime\n"
    "http://127.0.0.1:8000/corvane.js:1:9: CONSOLE JS ERROR ReferenceError: Can't find "
    "variable: x\n"
    "http://127.0.0.1:8000/start.js:57:18: CONSOLE ERROR corvane: ReferenceError: Can't find "
    "variable: x\n"
    "http://127.0.0.1:8000/start.js:235:15: CONSOLE INFO corvane exited with status 3\n";

// What each browser wrote (to its output and error streams), and what of it is the
// program's: its output, its errors and its exit status.
struct Written {
    const char* browser;
    const char* out;
    const char* err;
    const char* programStdout;
    const char* programStderr;
    int32_t status;
};

class BrowserConsole : public ::testing::TestWithParam<Written> {};

TEST_P(BrowserConsole, OnlyThePagesOwnLinesAreThePrograms) {
    const Written& written = GetParam();
    const auto messages = console::read(written.out, written.err);
    EXPECT_EQ(console::programStdout(messages), written.programStdout);
    EXPECT_EQ(console::programStderr(messages), written.programStderr);
    int32_t status = -1;
    ASSERT_TRUE(console::exitStatus(messages, status));
    EXPECT_EQ(status, written.status);
}

INSTANTIATE_TEST_SUITE_P(
    Browsers, BrowserConsole,
    ::testing::Values(Written{"Firefox", FIREFOX_OUTPUT, "", "the program's line\n",
                              "corvane: the program's error\n"
                              "http://127.0.0.1:8000/start.js, line 9: a page fault\n",
                              0},
                      Written{"Chromium", "", CHROMIUM_ERRORS, "the program's line\n", "", 0},
                      Written{"WebKit", "", WEBKIT_ERRORS, "the program's line\n",
                              "corvane: the program's error\n"
                              "corvane: ReferenceError: Can't find variable: x\n",
                              3}),
    [](const ::testing::TestParamInfo<Written>& entry) {
        return std::string(entry.param.browser);
    });

}  // namespace
