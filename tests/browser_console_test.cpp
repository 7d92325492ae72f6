// The page's console told apart from the browser's own output, from lines as Chromium and
// Firefox ESR write them: only what the page's script logged is the program's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tools/xharness/browser.h"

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

TEST(BrowserConsole, OnlyThePagesOwnLinesAreTheProgramsInFirefox) {
    const auto messages = browser::console(FIREFOX_OUTPUT, "");
    EXPECT_EQ(browser::programStdout(messages), "the program's line\n");
    EXPECT_EQ(browser::programStderr(messages),
              "corvane: the program's error\n"
              "http://127.0.0.1:8000/start.js, line 9: a page fault\n");
    int32_t status = -1;
    ASSERT_TRUE(browser::exitStatus(messages, status));
    EXPECT_EQ(status, 0);
}

TEST(BrowserConsole, OnlyStartJsLinesAreTheProgramsInChromium) {
    const auto messages = browser::console("", CHROMIUM_ERRORS);
    EXPECT_EQ(browser::programStdout(messages), "the program's line\n");
    EXPECT_EQ(browser::programStderr(messages), "");
    int32_t status = -1;
    ASSERT_TRUE(browser::exitStatus(messages, status));
    EXPECT_EQ(status, 0);
}

}  // namespace
