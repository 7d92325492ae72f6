#include "tools/xharness/devtools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>

#include "tools/xharness/subprocess.h"
#include "tools/xharness/timing.h"

namespace devtools {
namespace {

constexpr int32_t TARGET_MS = 10000;
constexpr int32_t CLOSE_MS = 3000;
constexpr int32_t POLL_MS = 20;
constexpr size_t READ_CHUNK = 1 << 16;

pid_t browserPid = -1;
int commandPipe = -1;  // the browser reads this pipe
int answerPipe = -1;   // and writes this one
std::string incoming;  // bytes of a message not yet whole
size_t scanned = 0;    // how much of them holds no message's end
std::map<int32_t, std::string> replies;
std::vector<Event> kept;
int32_t nextId = 1;
std::string pageSession;
std::string pageTarget;  // the page's target id, as JSON text

// JSON scanning. Each function moves `at` past what it reads and fails on malformed text.

void skipSpace(std::string_view json, size_t& at) {
    while (at < json.size() &&
           (json[at] == ' ' || json[at] == '\t' || json[at] == '\n' || json[at] == '\r')) {
        ++at;
    }
}

bool skipString(std::string_view json, size_t& at) {
    if (at >= json.size() || json[at] != '"') {
        return false;
    }
    for (++at; at < json.size(); ++at) {
        if (json[at] == '\\') {
            ++at;
        } else if (json[at] == '"') {
            ++at;
            return true;
        }
    }
    return false;
}

bool skipValue(std::string_view json, size_t& at, int32_t depth = 0) {
    constexpr int32_t MAX_DEPTH = 64;
    skipSpace(json, at);
    if (at >= json.size() || depth > MAX_DEPTH) {
        return false;
    }
    const char first = json[at];
    if (first == '"') {
        return skipString(json, at);
    }
    if (first == '{' || first == '[') {
        const char close = first == '{' ? '}' : ']';
        ++at;
        skipSpace(json, at);
        if (at < json.size() && json[at] == close) {
            ++at;
            return true;
        }
        for (;;) {
            if (first == '{') {
                skipSpace(json, at);
                if (!skipString(json, at)) {
                    return false;
                }
                skipSpace(json, at);
                if (at >= json.size() || json[at] != ':') {
                    return false;
                }
                ++at;
            }
            if (!skipValue(json, at, depth + 1)) {
                return false;
            }
            skipSpace(json, at);
            if (at >= json.size()) {
                return false;
            }
            if (json[at] == close) {
                ++at;
                return true;
            }
            if (json[at] != ',') {
                return false;
            }
            ++at;
        }
    }
    // A number, true, false or null: up to the next delimiter.
    const size_t start = at;
    while (at < json.size() && std::strchr(",}] \t\r\n", json[at]) == nullptr) {
        ++at;
    }
    return at > start;
}

void appendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool hex4(std::string_view text, size_t at, uint32_t& code) {
    if (at + 4 > text.size()) {
        return false;
    }
    code = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (digit < 0) {
            return false;
        }
        code = code * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// Takes every whole message from `incoming`: a reply goes under its id, anything else is an
// event.
void sortMessages() {
    size_t end = 0;
    while ((end = incoming.find('\0', scanned)) != std::string::npos) {
        const std::string message = incoming.substr(0, end);
        incoming.erase(0, end + 1);
        scanned = 0;
        const std::string id = member(message, "id");
        if (!id.empty()) {
            replies[static_cast<int32_t>(numberValue(id))] = message;
        } else {
            kept.push_back({stringValue(member(message, "method")), member(message, "params")});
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
        sortMessages();
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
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
    std::string result;
    if (!call("Target.attachToTarget", "{\"targetId\":" + target + ",\"flatten\":true}", result,
              error, TARGET_MS, true)) {
        return false;
    }
    pageSession = stringValue(member(result, "sessionId"));
    pageTarget = target;
    return !pageSession.empty();
}

// Attaches to the browser's page target, which may take a moment to appear.
bool attachToPage(std::string& error) {
    const int64_t deadline = timing::nowMs() + TARGET_MS;
    for (;;) {
        std::string result;
        if (!call("Target.getTargets", "", result, error, TARGET_MS, true)) {
            return false;
        }
        for (const std::string& target : elements(member(result, "targetInfos"))) {
            if (stringValue(member(target, "type")) == "page") {
                return attach(member(target, "targetId"), error);
            }
        }
        if (timing::nowMs() >= deadline) {
            error = "the browser shows no page";
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

bool input(const std::string& method, const std::string& params) {
    std::string result;
    std::string error;
    return call(method, params, result, error);
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string point(double x, double y) {
    return "{\"x\":" + number(x) + ",\"y\":" + number(y) + "}";
}

bool mouse(const char* type, double x, double y, const char* button, int32_t buttons) {
    return input("Input.dispatchMouseEvent",
                 std::string("{\"type\":\"") + type + "\",\"x\":" + number(x) +
                     ",\"y\":" + number(y) + ",\"button\":\"" + button +
                     "\",\"buttons\":" + std::to_string(buttons) + ",\"clickCount\":1}");
}

int32_t paeth(int32_t a, int32_t b, int32_t c) {
    const int32_t p = a + b - c;
    const int32_t pa = std::abs(p - a);
    const int32_t pb = std::abs(p - b);
    const int32_t pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

uint32_t bigEndian(const uint8_t* bytes) {
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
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

bool start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
           const std::string& logPath, std::string& error) {
    const int log = logPath.empty()
                        ? -1
                        : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int commands = -1;
    int replies = -1;
    const pid_t pid = subprocess::spawnWithPipes(command, environment, log, log, BROWSER_READS,
                                                 BROWSER_WRITES, commands, replies);
    if (log >= 0) {
        close(log);
    }
    if (pid < 0) {
        error = "cannot start " + command.front();
        return false;
    }
    return start(pid, commands, replies, error);
}

bool newTab(std::string& error) {
    std::string result;
    if (!call("Target.createTarget", R"({"url":"about:blank"})", result, error, TARGET_MS, true)) {
        return false;
    }
    const std::string created = member(result, "targetId");
    const std::string closing = pageTarget;
    if (!call("Target.closeTarget", "{\"targetId\":" + closing + "}", result, error, TARGET_MS,
              true)) {
        return false;
    }
    return attach(created, error);
}

void stop() {
    if (browserPid > 0) {
        std::string result;
        std::string error;
        int32_t status = 0;
        if (!subprocess::reaped(browserPid, status)) {
            call("Browser.close", "", result, error, CLOSE_MS, true);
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
    replies.clear();
    kept.clear();
    pageSession.clear();
    pageTarget.clear();
}

bool running() {
    int32_t status = 0;
    return browserPid > 0 && !subprocess::reaped(browserPid, status);
}

bool call(const std::string& method, const std::string& params, std::string& result,
          std::string& error, int32_t timeoutMs, bool toBrowser) {
    const int32_t id = nextId++;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + jsonString(method);
    if (!params.empty()) {
        message += ",\"params\":" + params;
    }
    if (!toBrowser && !pageSession.empty()) {
        message += ",\"sessionId\":" + jsonString(pageSession);
    }
    message += "}";
    if (commandPipe < 0 || !send(message)) {
        error = "the browser is gone";
        return false;
    }
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        const auto reply = replies.find(id);
        if (reply != replies.end()) {
            const std::string failure = member(reply->second, "error");
            result = member(reply->second, "result");
            replies.erase(reply);
            if (!failure.empty()) {
                error = method + ": " + stringValue(member(failure, "message"));
                return false;
            }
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

const std::vector<Event>& events(int32_t waitMs) {
    const int64_t deadline = timing::nowMs() + waitMs;
    do {
        if (!readMessages(std::min(waitMs, POLL_MS))) {
            break;
        }
    } while (timing::nowMs() < deadline);
    return kept;
}

void clearEvents() {
    readMessages(0);
    kept.clear();
}

std::vector<ConsoleMessage> console(int32_t waitMs) {
    std::vector<ConsoleMessage> messages;
    for (const Event& event : events(waitMs)) {
        if (event.method != "Runtime.consoleAPICalled") {
            continue;
        }
        ConsoleMessage message = {stringValue(member(event.params, "type")), ""};
        for (const std::string& argument : elements(member(event.params, "args"))) {
            const std::string value = member(argument, "value");
            const std::string text = !value.empty() && value.front() == '"' ? stringValue(value)
                                     : !value.empty()
                                         ? value
                                         : stringValue(member(argument, "description"));
            message.text += (message.text.empty() ? "" : " ") + text;
        }
        messages.push_back(message);
    }
    return messages;
}

bool emulateScreen(int32_t width, int32_t height, double ratio, bool landscape,
                   std::string& error) {
    const std::string orientation = landscape ? R"({"type":"landscapePrimary","angle":90})"
                                              : R"({"type":"portraitPrimary","angle":0})";
    std::string result;
    return call("Emulation.setDeviceMetricsOverride",
                "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                    ",\"deviceScaleFactor\":" + std::to_string(ratio) +
                    ",\"mobile\":true,\"screenOrientation\":" + orientation + "}",
                result, error) &&
           call("Emulation.setTouchEmulationEnabled", R"({"enabled":true,"maxTouchPoints":5})",
                result, error);
}

bool navigate(const std::string& address, std::string& error) {
    std::string result;
    if (!call("Page.navigate", "{\"url\":" + jsonString(address) + "}", result, error)) {
        return false;
    }
    error = stringValue(member(result, "errorText"));
    return error.empty();
}

bool evaluate(const std::string& expression, std::string& value, std::string& error) {
    std::string result;
    if (!call("Runtime.evaluate",
              "{\"expression\":" + jsonString(expression) +
                  ",\"returnByValue\":true,\"awaitPromise\":true}",
              result, error)) {
        return false;
    }
    const std::string exception = member(result, "exceptionDetails");
    if (!exception.empty()) {
        const std::string description = member(member(exception, "exception"), "description");
        error =
            description.empty() ? stringValue(member(exception, "text")) : stringValue(description);
        return false;
    }
    value = member(member(result, "result"), "value");
    return true;
}

std::string evaluateString(const std::string& expression) {
    std::string value;
    std::string error;
    return evaluate(expression, value, error) ? stringValue(value) : "";
}

double evaluateNumber(const std::string& expression) {
    std::string value;
    std::string error;
    return evaluate(expression, value, error) ? numberValue(value)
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
    std::string result;
    return call("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonString(COUNTER) + "}",
                result, error);
}

double timerCallbacks() {
    return evaluateNumber("window.__timerCallbacks ? __timerCallbacks.fired : NaN");
}

bool screenshot(xserver::Image& image, std::string& error) {
    std::string result;
    if (!call("Page.captureScreenshot", "{\"format\":\"png\",\"optimizeForSpeed\":true}", result,
              error)) {
        return false;
    }
    std::vector<uint8_t> png;
    if (!decodeBase64(stringValue(member(result, "data")), png) || !decodePng(png, image)) {
        error = "the screenshot is no PNG of 8-bit RGB";
        return false;
    }
    return true;
}

bool touchStart(double x, double y) {
    return input("Input.dispatchTouchEvent",
                 "{\"type\":\"touchStart\",\"touchPoints\":[" + point(x, y) + "]}");
}

bool touchMove(double x, double y) {
    return input("Input.dispatchTouchEvent",
                 "{\"type\":\"touchMove\",\"touchPoints\":[" + point(x, y) + "]}");
}

bool touchEnd() {
    return input("Input.dispatchTouchEvent", "{\"type\":\"touchEnd\",\"touchPoints\":[]}");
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
    const std::string fields = ",\"key\":" + jsonString(key) + ",\"code\":" + jsonString(code) +
                               ",\"windowsVirtualKeyCode\":" + std::to_string(virtualCode);
    return input("Input.dispatchKeyEvent",
                 std::string("{\"type\":\"") + (typed ? "keyDown" : "rawKeyDown") + "\"" + fields +
                     (typed ? ",\"text\":" + jsonString(key) : "") + "}") &&
           input("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"" + fields + "}");
}

std::string jsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            json += escape;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

std::string member(std::string_view json, std::string_view key) {
    size_t at = 0;
    skipSpace(json, at);
    if (at >= json.size() || json[at] != '{') {
        return "";
    }
    ++at;
    for (;;) {
        skipSpace(json, at);
        const size_t keyStart = at;
        if (!skipString(json, at)) {
            return "";
        }
        const std::string name = stringValue(json.substr(keyStart, at - keyStart));
        skipSpace(json, at);
        if (at >= json.size() || json[at] != ':') {
            return "";
        }
        ++at;
        skipSpace(json, at);
        const size_t valueStart = at;
        if (!skipValue(json, at)) {
            return "";
        }
        if (name == key) {
            return std::string(json.substr(valueStart, at - valueStart));
        }
        skipSpace(json, at);
        if (at >= json.size() || json[at] != ',') {
            return "";
        }
        ++at;
    }
}

std::string stringValue(std::string_view value) {
    std::string text;
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return text;
    }
    for (size_t at = 1; at + 1 < value.size(); ++at) {
        if (value[at] != '\\') {
            text += value[at];
            continue;
        }
        ++at;
        switch (value[at]) {
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                if (!hex4(value, at + 1, code)) {
                    return text;
                }
                at += 4;
                uint32_t low = 0;
                // A surrogate pair makes one character beyond the first 65,536.
                if (code >= 0xD800 && code < 0xDC00 && value.substr(at + 1, 2) == "\\u" &&
                    hex4(value, at + 3, low) && low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    at += 6;
                }
                appendUtf8(text, code);
                break;
            }
            default:
                text += value[at];
        }
    }
    return text;
}

double numberValue(std::string_view value) {
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size()
               ? number
               : std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::string> elements(std::string_view array) {
    std::vector<std::string> items;
    size_t at = 0;
    skipSpace(array, at);
    if (at >= array.size() || array[at] != '[') {
        return items;
    }
    ++at;
    skipSpace(array, at);
    if (at < array.size() && array[at] == ']') {
        return items;
    }
    for (;;) {
        skipSpace(array, at);
        const size_t start = at;
        if (!skipValue(array, at)) {
            return {};
        }
        items.emplace_back(array.substr(start, at - start));
        skipSpace(array, at);
        if (at >= array.size() || array[at] != ',') {
            return items;
        }
        ++at;
    }
}

bool decodeBase64(std::string_view text, std::vector<uint8_t>& bytes) {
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

bool decodePng(const std::vector<uint8_t>& png, xserver::Image& image) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), SIGNATURE, 8) != 0) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    size_t channels = 0;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian(&png[at]);
        if (length > png.size() - at - 12) {
            return false;
        }
        const std::string_view type(reinterpret_cast<const char*>(&png[at + 4]), 4);
        const uint8_t* data = &png[at + 8];
        if (type == "IHDR" && length >= 13) {
            width = bigEndian(data);
            height = bigEndian(data + 4);
            // 8 bits a sample, RGB or RGBA, the standard compression and filters, no
            // interlacing.
            channels = data[9] == 2 ? 3 : data[9] == 6 ? 4 : 0;
            if (data[8] != 8 || channels == 0 || data[10] != 0 || data[11] != 0 || data[12] != 0) {
                return false;
            }
        } else if (type == "IDAT") {
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    constexpr uint32_t MAX_SIDE = 1 << 14;
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
        return false;
    }
    const size_t stride = width * channels;
    std::vector<uint8_t> rows(height * (stride + 1));
    uLongf size = static_cast<uLongf>(rows.size());
    if (uncompress(rows.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        size != rows.size()) {
        return false;
    }
    // Undo each row's filter in place, against the row above as already restored.
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = &rows[y * (stride + 1) + 1];
        const uint8_t* above = y > 0 ? &rows[(y - 1) * (stride + 1) + 1] : nullptr;
        const uint8_t filter = row[-1];
        for (size_t i = 0; i < stride; ++i) {
            const int32_t a = i >= channels ? row[i - channels] : 0;
            const int32_t b = above != nullptr ? above[i] : 0;
            const int32_t c = above != nullptr && i >= channels ? above[i - channels] : 0;
            const int32_t predicted = filter == 0   ? 0
                                      : filter == 1 ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                      : filter == 4 ? paeth(a, b, c)
                                                    : -1;
            if (predicted < 0) {
                return false;
            }
            row[i] = static_cast<uint8_t>(row[i] + predicted);
        }
    }
    image.width = static_cast<int32_t>(width);
    image.height = static_cast<int32_t>(height);
    image.rgb.resize(static_cast<size_t>(width) * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = &rows[y * (stride + 1) + 1];
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* sample = row + x * channels;
            image.rgb[y * width + x] = (static_cast<uint32_t>(sample[0]) << 16) |
                                       (static_cast<uint32_t>(sample[1]) << 8) | sample[2];
        }
    }
    return true;
}

}  // namespace devtools
