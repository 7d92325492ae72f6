// A small client of Chromium's DevTools protocol over --remote-debugging-pipe: the browser
// reads NUL-terminated JSON messages on its descriptor 3 and writes them on 4. It drives a
// browser the launcher started (tools/xharness/target.h): attaches to its page, sends commands and
// waits for their replies, keeps the latest events until they are read, and takes screenshots as
// device pixels. One browser per process at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/xharness/console.h"
#include "tools/xharness/xserver.h"

namespace devtools {

// The bound on one command's reply; a screenshot of a large phone screen on a busy machine
// takes the longest.
constexpr int32_t REPLY_MS = 20000;

// The descriptors on which the browser reads the pipe's commands and writes its replies.
constexpr int BROWSER_READS = 3;
constexpr int BROWSER_WRITES = 4;

// Drives the browser `pid`, started with --remote-debugging-pipe and the pipe's ends on its
// descriptors above (tools/xharness/target.h starts it so): `commands` is the end this
// process writes, `replies` the end it reads; both are taken over. Attaches to its page;
// false with a reason in `error`. A browser already driven is stopped first.
bool start(pid_t pid, int commands, int replies, std::string& error);
// Opens a new tab on a blank page and drives it from now on, closing the one driven so far,
// as a player closes a page and opens another; the new tab's domains and emulation are to
// be set up again. False with a reason in `error`.
bool newTab(std::string& error);
// Closes the browser, killing it where it does not end at once.
void stop();
bool running();

// Sends `method` with `params` (a JSON object; null for none) to the page, or with toBrowser
// to the browser itself, and waits up to `timeoutMs` for the reply: its "result" object, or
// false with the protocol's error message or the reason in `error`.
bool call(const std::string& method, const nlohmann::json& params, nlohmann::json& result,
          std::string& error, int32_t timeoutMs = REPLY_MS, bool toBrowser = false);

// Gives the page a phone's or tablet's screen: `width` x `height` CSS pixels at `ratio`
// device pixels each, in portrait or landscape, with touch. False with a reason in `error`.
bool emulateScreen(int32_t width, int32_t height, double ratio, bool landscape, std::string& error);
// Loads `address` in the page; false with the reason in `error` where the call fails or the
// browser cannot load it.
bool navigate(const std::string& address, std::string& error);

// Events and console messages are kept until read, each handed out once; of those nobody
// reads only the latest this many are kept.
constexpr size_t KEPT_MESSAGES = 1000;

// An event: its method and "params" object. The console's calls are not among them.
struct Event {
    std::string method;
    nlohmann::json params;
};
// Reads what the browser has sent, for up to `waitMs`, and hands over the events kept since
// the last time, oldest first.
std::vector<Event> events(int32_t waitMs = 0);
// Drops the events and console messages kept so far.
void clearEvents();

// The page's own console (Runtime.consoleAPICalled, once Runtime.enable has been sent): each
// message's type ("log", "info", "warning", "error", ...) and its arguments' text joined by
// spaces. The browser's own output is not among them.
using ConsoleMessage = console::Message;
// Reads as events() does and hands over the console messages kept since the last time.
std::vector<ConsoleMessage> console(int32_t waitMs = 0);

// Evaluates a JavaScript expression in the page, awaiting a promise it gives, and returns
// its value (null for undefined); false with the exception or reason in `error`.
bool evaluate(const std::string& expression, nlohmann::json& value, std::string& error);
// The value as a string or a number; "" or NaN where the expression fails or gives another
// kind of value.
std::string evaluateString(const std::string& expression);
double evaluateNumber(const std::string& expression);

// Counts, in every document loaded from now on, each callback of setTimeout, setInterval and
// requestAnimationFrame as it runs: a wrapper added before the page's own scripts. False
// with a reason in `error`.
bool countTimerCallbacks(std::string& error);
// The callbacks counted in the page so far; NaN where it has no counter.
double timerCallbacks();

// The page's viewport as device pixels, 0xRRGGBB row by row; false with a reason.
bool screenshot(xserver::Image& image, std::string& error);

// Touch input at CSS-pixel positions in the viewport: a finger down, moved, and lifted.
bool touchStart(double x, double y);
bool touchMove(double x, double y);
bool touchEnd();
// A finger down at (x, y), held `holdMs`, and lifted.
bool tap(double x, double y, int32_t holdMs);
// Mouse input at CSS-pixel positions: `button` is "left", "right" or "none".
bool mouseMove(double x, double y);
bool mouseClick(double x, double y, const char* button, int32_t holdMs);
// A key pressed and released: " " (space), a lower-case letter, "Escape", "Enter",
// "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageDown" or "End".
bool typeKey(const std::string& key);

}  // namespace devtools
