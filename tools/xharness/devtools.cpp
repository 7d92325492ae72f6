#include "tools/xharness/devtools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "tools/png/png.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/timing.h"

namespace devtools {
namespace {

using nlohmann::json;

constexpr int32_t TARGET_MS = 10000;
constexpr int32_t CLOSE_MS = 3000;
constexpr int32_t POLL_MS = 20;
constexpr size_t READ_CHUNK = 1 << 16;

pid_t browserPid = -1;
int commandPipe = -1;  // the browser reads this pipe
int answerPipe = -1;   // and writes this one
std::string incoming;  // bytes of a message not yet whole
size_t scanned = 0;    // how much of them holds no message's end
int32_t nextId = 1;
int32_t awaitedId = 0;  // the command whose reply is awaited; 0 for none
json awaitedReply;      // its reply once it came, null before
std::deque<Event> keptEvents;
std::deque<ConsoleMessage> keptConsole;
std::string pageSession;
std::string pageTarget;  // the page's target id

// The string member `key` of `object`; "" where it has none.
std::string textOf(const json& object, const char* key) {
    if (!object.is_object()) {
        return "";
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// One console call's arguments as text: a string as it is, another value as JSON, an object
// by the description the browser gives it.
ConsoleMessage consoleMessage(const json& params) {
    ConsoleMessage message = {textOf(params, "type"), ""};
    const auto args = params.find("args");
    if (args == params.end() || !args->is_array()) {
        return message;
    }
    for (const json& argument : *args) {
        const auto value = argument.is_object() ? argument.find("value") : argument.end();
        const std::string text = value == argument.end() ? textOf(argument, "description")
                                 : value->is_string()    ? value->get<std::string>()
                                                         : value->dump();
        message.text += (message.text.empty() ? "" : " ") + text;
    }
    return message;
}

// Keeps `item`, dropping the oldest kept past the bound.
template <typename Item>
void keepBounded(std::deque<Item>& kept, Item item) {
    kept.push_back(std::move(item));
    if (kept.size() > KEPT_MESSAGES) {
        kept.pop_front();
    }
}

// Takes every whole message from `incoming`: the awaited reply is kept, a reply to a command
// given up on is dropped, a console call is kept as its text, any other event as it came.
void sortMessages() {
    size_t end = 0;
    while ((end = incoming.find('\0', scanned)) != std::string::npos) {
        json message = json::parse(
            incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        incoming.erase(0, end + 1);
        scanned = 0;
        if (!message.is_object()) {
            continue;
        }
        const auto id = message.find("id");
        if (id != message.end()) {
            if (id->is_number_integer() && id->get<int32_t>() == awaitedId) {
                awaitedReply = std::move(message);
            }
            continue;
        }
        const std::string method = textOf(message, "method");
        json params = message.contains("params") ? std::move(message["params"]) : json::object();
        if (method == "Runtime.consoleAPICalled") {
            keepBounded(keptConsole, consoleMessage(params));
        } else {
            keepBounded(keptEvents, Event{method, std::move(params)});
        }
    }
    // A large reply (a screenshot) arrives in many reads: each is searched once.
    scanned = incoming.size();
}

// Reads what the browser has written, waiting up to `waitMs` for the first bytes; false once
// the pipe is closed.
bool readMessages(int32_t waitMs) {
    if (answerPipe < 0) {
        return false;
    }
    pollfd wanted = {answerPipe, POLLIN, 0};
    if (poll(&wanted, 1, waitMs) <= 0) {
        return true;
    }
    char chunk[READ_CHUNK];
    for (;;) {
        const ssize_t got = read(answerPipe, chunk, sizeof chunk);
        if (got > 0) {
            incoming.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Taken before the parser runs, which may set errno.
        const bool open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        sortMessages();
        return open;
    }
}

bool send(const std::string& message) {
    size_t sent = 0;
    const std::string whole = message + '\0';
    while (sent < whole.size()) {
        const ssize_t wrote = write(commandPipe, whole.data() + sent, whole.size() - sent);
        if (wrote < 0 && errno != EINTR) {
            return false;
        }
        sent += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
    return true;
}

void closePipes() {
    for (int* fd : {&commandPipe, &answerPipe}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

bool attach(const std::string& target, std::string& error) {
    json result;
    if (!call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, result, error,
              TARGET_MS, true)) {
        return false;
    }
    pageSession = textOf(result, "sessionId");
    pageTarget = target;
    return !pageSession.empty();
}

// Attaches to the browser's page target, which may take a moment to appear.
bool attachToPage(std::string& error) {
    const int64_t deadline = timing::nowMs() + TARGET_MS;
    for (;;) {
        json result;
        if (!call("Target.getTargets", nullptr, result, error, TARGET_MS, true)) {
            return false;
        }
        for (const json& target : result.value("targetInfos", json::array())) {
            if (textOf(target, "type") == "page") {
                return attach(textOf(target, "targetId"), error);
            }
        }
        if (timing::nowMs() >= deadline) {
            error = "the browser shows no page";
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

bool input(const std::string& method, const json& params) {
    json result;
    std::string error;
    return call(method, params, result, error);
}

bool mouse(const char* type, double x, double y, const char* button, int32_t buttons) {
    return input("Input.dispatchMouseEvent", {{"type", type},
                                              {"x", x},
                                              {"y", y},
                                              {"button", button},
                                              {"buttons", buttons},
                                              {"clickCount", 1}});
}

bool touch(const char* type, const json& points) {
    return input("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}});
}

// Base64 as the protocol carries binary data (RFC 4648's alphabet, padded); false on any
// other character.
bool decodeBase64(const std::string& text, std::vector<uint8_t>& bytes) {
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    uint32_t bits = 0;
    int32_t held = 0;
    for (const char c : text) {
        const int32_t digit = c >= 'A' && c <= 'Z'   ? c - 'A'
                              : c >= 'a' && c <= 'z' ? c - 'a' + 26
                              : c >= '0' && c <= '9' ? c - '0' + 52
                              : c == '+'             ? 62
                              : c == '/'             ? 63
                                                     : -1;
        if (c == '=') {
            break;
        }
        if (digit < 0) {
            return false;
        }
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    return !bytes.empty();
}

}  // namespace

bool start(pid_t pid, int commands, int replies, std::string& error) {
    stop();
    browserPid = pid;
    commandPipe = commands;
    answerPipe = replies;
    fcntl(answerPipe, F_SETFL, fcntl(answerPipe, F_GETFL) | O_NONBLOCK);
    // A browser that ends closes its end: writes then fail instead of raising SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    if (!attachToPage(error)) {
        error = "no page to drive: " + error;
        stop();
        return false;
    }
    return true;
}

bool newTab(std::string& error) {
    json result;
    if (!call("Target.createTarget", {{"url", "about:blank"}}, result, error, TARGET_MS, true)) {
        return false;
    }
    const std::string created = textOf(result, "targetId");
    if (!call("Target.closeTarget", {{"targetId", pageTarget}}, result, error, TARGET_MS, true)) {
        return false;
    }
    return attach(created, error);
}

void stop() {
    if (browserPid > 0) {
        json result;
        std::string error;
        int32_t status = 0;
        if (!subprocess::reaped(browserPid, status)) {
            call("Browser.close", nullptr, result, error, CLOSE_MS, true);
            const int64_t deadline = timing::nowMs() + CLOSE_MS;
            while (!subprocess::reaped(browserPid, status)) {
                if (timing::nowMs() >= deadline) {
                    subprocess::killAndReap(browserPid, SIGKILL, CLOSE_MS);
                    break;
                }
                timing::sleepMs(POLL_MS);
            }
        }
    }
    browserPid = -1;
    closePipes();
    incoming.clear();
    scanned = 0;
    awaitedId = 0;
    awaitedReply = nullptr;
    keptEvents.clear();
    keptConsole.clear();
    pageSession.clear();
    pageTarget.clear();
}

bool running() {
    int32_t status = 0;
    return browserPid > 0 && !subprocess::reaped(browserPid, status);
}

bool call(const std::string& method, const json& params, json& result, std::string& error,
          int32_t timeoutMs, bool toBrowser) {
    if (!params.is_null() && !params.is_object()) {
        error = method + ": its parameters are no JSON object";
        return false;
    }
    awaitedId = nextId++;
    awaitedReply = nullptr;
    json message = {{"id", awaitedId}, {"method", method}};
    if (!params.is_null()) {
        message["params"] = params;
    }
    if (!toBrowser && !pageSession.empty()) {
        message["sessionId"] = pageSession;
    }
    if (commandPipe < 0 || !send(message.dump())) {
        error = "the browser is gone";
        return false;
    }
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        if (!awaitedReply.is_null()) {
            awaitedId = 0;
            const json reply = std::move(awaitedReply);
            awaitedReply = nullptr;
            const auto failure = reply.find("error");
            if (failure != reply.end()) {
                error = method + ": " + textOf(*failure, "message");
                return false;
            }
            result = reply.value("result", json::object());
            return true;
        }
        const int64_t left = deadline - timing::nowMs();
        if (left <= 0) {
            error = method + ": no reply within " + std::to_string(timeoutMs) + " ms";
            return false;
        }
        if (!readMessages(static_cast<int32_t>(std::min<int64_t>(left, POLL_MS)))) {
            error = method + ": the browser is gone";
            return false;
        }
    }
}

// Reads for up to `waitMs`, in short polls so that a slow trickle does not stretch it.
void readFor(int32_t waitMs) {
    const int64_t deadline = timing::nowMs() + waitMs;
    do {
        if (!readMessages(std::min(waitMs, POLL_MS))) {
            break;
        }
    } while (timing::nowMs() < deadline);
}

std::vector<Event> events(int32_t waitMs) {
    readFor(waitMs);
    std::vector<Event> taken(std::make_move_iterator(keptEvents.begin()),
                             std::make_move_iterator(keptEvents.end()));
    keptEvents.clear();
    return taken;
}

void clearEvents() {
    readMessages(0);
    keptEvents.clear();
    keptConsole.clear();
}

std::vector<ConsoleMessage> console(int32_t waitMs) {
    readFor(waitMs);
    std::vector<ConsoleMessage> taken(keptConsole.begin(), keptConsole.end());
    keptConsole.clear();
    return taken;
}

bool emulateScreen(int32_t width, int32_t height, double ratio, bool landscape,
                   std::string& error) {
    const json orientation = landscape ? json{{"type", "landscapePrimary"}, {"angle", 90}}
                                       : json{{"type", "portraitPrimary"}, {"angle", 0}};
    json result;
    return call("Emulation.setDeviceMetricsOverride",
                {{"width", width},
                 {"height", height},
                 {"deviceScaleFactor", ratio},
                 {"mobile", true},
                 {"screenOrientation", orientation}},
                result, error) &&
           call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}},
                result, error);
}

bool navigate(const std::string& address, std::string& error) {
    json result;
    if (!call("Page.navigate", {{"url", address}}, result, error)) {
        return false;
    }
    error = textOf(result, "errorText");
    return error.empty();
}

bool evaluate(const std::string& expression, json& value, std::string& error) {
    json result;
    if (!call("Runtime.evaluate",
              {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, result,
              error)) {
        return false;
    }
    const auto exception = result.find("exceptionDetails");
    if (exception != result.end()) {
        const std::string description =
            textOf(exception->value("exception", json::object()), "description");
        error = description.empty() ? textOf(*exception, "text") : description;
        return false;
    }
    value = result.value("result", json::object()).value("value", json());
    return true;
}

std::string evaluateString(const std::string& expression) {
    json value;
    std::string error;
    return evaluate(expression, value, error) && value.is_string() ? value.get<std::string>() : "";
}

double evaluateNumber(const std::string& expression) {
    json value;
    std::string error;
    return evaluate(expression, value, error) && value.is_number()
               ? value.get<double>()
               : std::numeric_limits<double>::quiet_NaN();
}

bool countTimerCallbacks(std::string& error) {
    constexpr const char* COUNTER =
        "(() => { const counter = window.__timerCallbacks = {fired: 0};"
        " for (const name of ['setTimeout', 'setInterval', 'requestAnimationFrame']) {"
        "  const original = window[name];"
        "  window[name] = function (callback, ...rest) {"
        "   if (typeof callback !== 'function') return original.call(this, callback, ...rest);"
        "   return original.call(this, function () { ++counter.fired;"
        "    return callback.apply(this, arguments); }, ...rest); }; } })();";
    json result;
    return call("Page.addScriptToEvaluateOnNewDocument", {{"source", COUNTER}}, result, error);
}

double timerCallbacks() {
    return evaluateNumber("window.__timerCallbacks ? __timerCallbacks.fired : NaN");
}

bool screenshot(xserver::Image& image, std::string& error) {
    json result;
    if (!call("Page.captureScreenshot", {{"format", "png"}, {"optimizeForSpeed", true}}, result,
              error)) {
        return false;
    }
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    if (!decodeBase64(textOf(result, "data"), file)) {
        error = "the screenshot is no base64 text";
        return false;
    }
    if (!png::decode(file, width, height, rgba, error)) {
        error = "the screenshot is no PNG: " + error;
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgb.resize(rgba.size() / 4);
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        image.rgb[i] = static_cast<uint32_t>(rgba[4 * i]) << 16 |
                       static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    }
    return true;
}

bool touchStart(double x, double y) {
    return touch("touchStart", json::array({{{"x", x}, {"y", y}}}));
}

bool touchMove(double x, double y) {
    return touch("touchMove", json::array({{{"x", x}, {"y", y}}}));
}

bool touchEnd() {
    return touch("touchEnd", json::array());
}

bool tap(double x, double y, int32_t holdMs) {
    if (!touchStart(x, y)) {
        return false;
    }
    timing::sleepMs(holdMs);
    return touchEnd();
}

bool mouseMove(double x, double y) {
    return mouse("mouseMoved", x, y, "none", 0);
}

bool mouseClick(double x, double y, const char* button, int32_t holdMs) {
    const int32_t mask = std::strcmp(button, "right") == 0    ? 2
                         : std::strcmp(button, "middle") == 0 ? 4
                                                              : 1;
    if (!mouse("mouseMoved", x, y, "none", 0) || !mouse("mousePressed", x, y, button, mask)) {
        return false;
    }
    timing::sleepMs(holdMs);
    return mouse("mouseReleased", x, y, button, 0);
}

bool typeKey(const std::string& key) {
    struct Key {
        const char* key;
        const char* code;
        int32_t virtualCode;
    };
    static const Key NAMED[] = {
        {" ", "Space", 32},
        {"Escape", "Escape", 27},
        {"Enter", "Enter", 13},
        {"ArrowUp", "ArrowUp", 38},
        {"ArrowDown", "ArrowDown", 40},
        {"ArrowLeft", "ArrowLeft", 37},
        {"ArrowRight", "ArrowRight", 39},
        {"PageDown", "PageDown", 34},
        {"End", "End", 35},
    };
    std::string code;
    int32_t virtualCode = 0;
    for (const Key& named : NAMED) {
        if (key == named.key) {
            code = named.code;
            virtualCode = named.virtualCode;
        }
    }
    if (code.empty() && key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
        code = std::string("Key") + static_cast<char>(key[0] - 'a' + 'A');
        virtualCode = key[0] - 'a' + 'A';
    }
    if (code.empty()) {
        return false;
    }
    // A key that types a character carries it as its text; the others are raw key presses.
    const bool typed = key.size() == 1;
    json press = {{"type", typed ? "keyDown" : "rawKeyDown"},
                  {"key", key},
                  {"code", code},
                  {"windowsVirtualKeyCode", virtualCode}};
    if (typed) {
        press["text"] = key;
    }
    json release = {
        {"type", "keyUp"}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", virtualCode}};
    return input("Input.dispatchKeyEvent", press) && input("Input.dispatchKeyEvent", release);
}

}  // namespace devtools
