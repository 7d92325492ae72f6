#include "tools/xharness/console.h"

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string_view>

namespace console {
namespace {

constexpr const char* EXIT_REPORT = "corvane exited with status ";
constexpr const char* LOG = "log";
constexpr const char* WARNING = "warning";
constexpr const char* ERROR = "error";

std::string lineAfter(std::string_view line, std::string_view prefix) {
    return std::string(line.substr(prefix.size()));
}

}  // namespace

std::vector<Message> read(const std::string& browserStdout, const std::string& browserStderr) {
    std::vector<Message> messages;
    // Chromium: [pid:tid:time:INFO:CONSOLE:line] "text", source: address (line), for every
    // level alike. What the page's start.js logs is the program's (its output, its errors
    // and the page's script faults, which start.js reports); anything else is the browser's
    // own warning, such as a deprecation.
    static const std::regex chromium(
        R"re(:[A-Z0-9]+:CONSOLE[^\]]*\] "(.*)", source: (\S*) \(\d+\)$)re");
    // WebKit: address:line:column: CONSOLE LEVEL text, with the level ("LOG", "INFO",
    // "WARN", "ERROR", "JS ERROR", ...). As in Chromium only start.js's lines are the page's.
    static const std::regex webkit(R"re(^(\S+):\d+:\d+: CONSOLE ([A-Z ]+?) (.*)$)re");
    std::istringstream errors(browserStderr);
    for (std::string line; std::getline(errors, line);) {
        std::smatch match;
        if (std::regex_search(line, match, chromium)) {
            const bool page = std::string(match[2]).ends_with("/start.js");
            messages.push_back({page ? LOG : WARNING, match[1]});
        } else if (std::regex_search(line, match, webkit) &&
                   std::string(match[1]).ends_with("/start.js")) {
            const std::string level = match[2];
            messages.push_back({level.ends_with("ERROR")  ? ERROR
                                : level.ends_with("WARN") ? WARNING
                                                          : LOG,
                                match[3]});
        }
    }
    // Firefox: "console.log: text" and the like, for the page's console and the browser's
    // own alike (its web-compatibility add-on logs there too, on a new profile). The page's
    // script logs one string at a time, which Firefox prints in quotes: a line that is not
    // one quoted string (the add-on logs a string and an object, or bare text) is the
    // browser's. Script errors count where they come from the page's own address.
    std::istringstream output(browserStdout + browserStderr);
    for (std::string line; std::getline(output, line);) {
        for (const auto& [prefix, type] :
             {std::pair{"console.log: ", LOG}, std::pair{"console.info: ", LOG},
              std::pair{"console.warn: ", WARNING}, std::pair{"console.error: ", ERROR}}) {
            if (line.starts_with(prefix)) {
                const std::string text = lineAfter(line, prefix);
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
                    messages.push_back({type, text.substr(1, text.size() - 2)});
                }
            }
        }
        static const std::regex pageError(
            R"re(^JavaScript error: (http://127\.0\.0\.1:|file://))re");
        if (std::regex_search(line, pageError)) {
            messages.push_back({ERROR, lineAfter(line, "JavaScript error: ")});
        }
    }
    return messages;
}

bool exitStatus(const std::vector<Message>& messages, int32_t& status) {
    for (const Message& message : messages) {
        if (message.type == LOG && message.text.starts_with(EXIT_REPORT)) {
            status = std::atoi(message.text.c_str() + std::string_view(EXIT_REPORT).size());
            return true;
        }
    }
    return false;
}

std::string programStdout(const std::vector<Message>& messages) {
    std::string text;
    for (const Message& message : messages) {
        if (message.type == LOG && !message.text.starts_with(EXIT_REPORT)) {
            text += message.text + "\n";
        }
    }
    return text;
}

std::string programStderr(const std::vector<Message>& messages) {
    std::string text;
    for (const Message& message : messages) {
        if (message.type == ERROR) {
            text += message.text + "\n";
        }
    }
    return text;
}

}  // namespace console
