// A stand-in for the browser's end of the DevTools pipe, for devtools_test: it reads
// NUL-terminated commands on descriptor 3 and answers on descriptor 4 as Chromium does, for
// the few methods the test sends, and ends on Browser.close or when the pipe closes.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

using nlohmann::json;

constexpr int COMMANDS = 3;
constexpr int REPLIES = 4;
constexpr const char* PAGE_TARGET = "page-target";
constexpr const char* PAGE_SESSION = "page-session";
// A known PNG: 3 x 4 pixels of 8-bit RGB, its rows filtered Sub, Up, Average and Paeth.
constexpr const char* SCREENSHOT =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAAECAIAAADETxJQAAAAJElEQVR42mNkYP/vJnIOiJjkom5AELNut4uR+WUgYg"
    "EJiIAQABTZDikk8sM6AAAAAElFTkSuQmCC";

bool send(const json& message) {
    std::string text = message.dump();
    text += '\0';
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t wrote = write(REPLIES, text.data() + sent, text.size() - sent);
        if (wrote < 0 && errno != EINTR) {
            return false;
        }
        sent += wrote > 0 ? static_cast<size_t>(wrote) : 0;
    }
    return true;
}

json failure(const std::string& message) {
    return {{"code", -32000}, {"message", message}};
}

// Test.emit's events: `console` console calls, then `other` events of another kind, each
// numbered from 0.
void emit(const json& params) {
    for (int32_t i = 0; i < params.value("console", 0); ++i) {
        send({{"method", "Runtime.consoleAPICalled"},
              {"sessionId", PAGE_SESSION},
              {"params",
               {{"type", "log"},
                {"args",
                 {{{"type", "string"}, {"value", "message"}},
                  {{"type", "number"}, {"value", i}},
                  {{"type", "object"}, {"description", "Object"}}}}}}});
    }
    for (int32_t i = 0; i < params.value("other", 0); ++i) {
        send(
            {{"method", "Test.happened"}, {"sessionId", PAGE_SESSION}, {"params", {{"index", i}}}});
    }
}

// The page's commands, which must come in its session.
json pageReply(const std::string& method, const json& params, json& error) {
    if (method == "Runtime.evaluate") {
        const std::string expression = params.value("expression", "");
        if (expression == "throw") {
            return {{"result", {{"type", "object"}}},
                    {"exceptionDetails",
                     {{"text", "Uncaught"}, {"exception", {{"description", "Error: thrown"}}}}}};
        }
        // Any other expression is its own value: the text comes back as it went.
        return {{"result", {{"type", "string"}, {"value", expression}}}};
    }
    if (method == "Page.captureScreenshot") {
        return {{"data", SCREENSHOT}};
    }
    if (method == "Test.emit") {
        emit(params);
        return json::object();
    }
    if (method == "Test.slow") {
        std::this_thread::sleep_for(std::chrono::milliseconds(params.value("ms", 0)));
        return json::object();
    }
    error = failure("'" + method + "' wasn't found");
    return nullptr;
}

// Answers one command; false once the browser is to close.
bool answer(const json& command) {
    const std::string method = command.value("method", "");
    const json params = command.value("params", json::object());
    json error;
    json result;
    if (method == "Target.getTargets") {
        result = {{"targetInfos",
                   {{{"targetId", "browser-target"}, {"type", "browser"}},
                    {{"targetId", PAGE_TARGET}, {"type", "page"}}}}};
    } else if (method == "Target.attachToTarget") {
        const bool page =
            params.value("targetId", "") == PAGE_TARGET && params.value("flatten", false);
        result = page ? json{{"sessionId", PAGE_SESSION}} : json();
        error = page ? json() : failure("no such target");
    } else if (method == "Browser.close") {
        result = json::object();
    } else if (command.value("sessionId", "") != PAGE_SESSION) {
        error = failure("'" + method + "' needs the page's session");
    } else {
        result = pageReply(method, params, error);
    }
    json reply = {{"id", command.value("id", 0)}};
    if (error.is_null()) {
        reply["result"] = result;
    } else {
        reply["error"] = error;
    }
    return send(reply) && method != "Browser.close";
}

}  // namespace

int main() {
    std::string incoming;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(COMMANDS, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return 0;
        }
        incoming.append(chunk, static_cast<size_t>(got));
        for (size_t end = incoming.find('\0'); end != std::string::npos;
             end = incoming.find('\0')) {
            const json command = json::parse(incoming.substr(0, end), nullptr, false);
            incoming.erase(0, end + 1);
            if (!command.is_object() || !answer(command)) {
                return command.is_object() ? 0 : 1;
            }
        }
    }
}
