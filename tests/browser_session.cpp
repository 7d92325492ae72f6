#include "tests/browser_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "tools/xharness/subprocess.h"
#include "tools/xharness/timing.h"

namespace browser_session {
namespace {

constexpr int32_t SERVER_START_MS = 5000;
constexpr int32_t POLL_MS = 10;
constexpr const char* EXIT_REPORT = "corvane exited with status ";
// Room for the page's heading and line above the canvas.
constexpr const char* CHROMIUM_WINDOW_SIZE = "--window-size=640,740";

pid_t serverPid = -1;
int32_t serverPort = 0;
std::string profile;

int32_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int32_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

bool listening(int32_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

bool startServer(std::string& error) {
    int32_t status = 0;
    if (serverPid > 0 && !subprocess::reaped(serverPid, status)) {
        return true;
    }
    serverPort = freePort();
    if (serverPort == 0) {
        error = "no free port on 127.0.0.1";
        return false;
    }
    serverPid = subprocess::spawn({"python3", "-m", "http.server", std::to_string(serverPort),
                                   "--bind", "127.0.0.1", "--directory", CORVANE_WEB_PAGE_DIR},
                                  subprocess::environmentWith(nullptr));
    const int64_t deadline = timing::nowMs() + SERVER_START_MS;
    while (!listening(serverPort)) {
        if (timing::nowMs() >= deadline || subprocess::reaped(serverPid, status)) {
            error = "the page's server did not start";
            serverPid = -1;
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
    return true;
}

std::string freshProfile() {
    const char* directory = std::getenv("TMPDIR");
    std::string path = std::string(directory != nullptr ? directory : "/tmp") + "/corvane-" +
                       browserName() + "-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        return "";
    }
    return path;
}

// No first-run pages, no prompts and no updates in a fresh Firefox profile, and the page's
// console on the standard output.
void writeFirefoxPreferences(const std::string& folder) {
    std::ofstream prefs(folder + "/user.js");
    for (const char* pref : {
             "\"browser.shell.checkDefaultBrowser\", false",
             "\"browser.startup.homepage_override.mstone\", \"ignore\"",
             "\"browser.aboutwelcome.enabled\", false",
             "\"datareporting.policy.dataSubmissionEnabled\", false",
             "\"toolkit.telemetry.reportingpolicy.firstRun\", false",
             "\"browser.sessionstore.resume_from_crash\", false",
             "\"app.update.enabled\", false",
             "\"devtools.console.stdout.content\", true",
         }) {
        prefs << "user_pref(" << pref << ");\n";
    }
}

std::string lineAfter(std::string_view line, std::string_view prefix) {
    return std::string(line.substr(prefix.size()));
}

}  // namespace

bool active() {
    const char* browser = std::getenv("CORVANE_BROWSER");
    return browser != nullptr && *browser != '\0';
}

const char* browserName() {
    const char* browser = std::getenv("CORVANE_BROWSER");
    return browser != nullptr && std::string_view(browser) == "firefox" ? "firefox" : "chromium";
}

std::string pageAddress(const std::string& page, std::string& error) {
    if (!startServer(error)) {
        return "";
    }
    return "http://127.0.0.1:" + std::to_string(serverPort) + page;
}

std::vector<std::string> browserCommand(const std::string& address) {
    removeProfile();
    profile = freshProfile();
    if (std::string_view(browserName()) == "firefox") {
        writeFirefoxPreferences(profile);
        return {"firefox-esr", "--no-remote", "--profile", profile, "--kiosk", address};
    }
    // As root Chromium runs only without its sandbox; --test-type keeps the warning bar
    // about that off the page.
    return {"chromium",
            "--no-sandbox",
            "--test-type",
            "--user-data-dir=" + profile,
            "--no-first-run",
            "--no-default-browser-check",
            "--password-store=basic",
            "--disable-features=Translate,MediaRouter",
            "--window-position=0,0",
            CHROMIUM_WINDOW_SIZE,
            "--enable-logging=stderr",
            "--v=0",
            "--app=" + address};
}

std::vector<std::string> browserEnvironment() {
    // The profile folder is fresh; HOME stays off the tester's own.
    return {"HOME=" + profile, "MOZ_CRASHREPORTER_DISABLE=1"};
}

void removeProfile() {
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
        profile.clear();
    }
}

std::string pageTitle(const std::string& windowName) {
    // Firefox adds its own name after a dash; Chromium's app window shows the title alone.
    for (const char* suffix : {" \xE2\x80\x94 Mozilla Firefox", " - Mozilla Firefox"}) {
        if (windowName.ends_with(suffix)) {
            return windowName.substr(0, windowName.size() - std::string_view(suffix).size());
        }
    }
    return windowName;
}

std::vector<ConsoleMessage> console(const std::string& browserStdout,
                                    const std::string& browserStderr) {
    std::vector<ConsoleMessage> messages;
    // Chromium: [pid:tid:time:LEVEL:CONSOLE(line)] "text", source: address (line)
    static const std::regex chromium(R"(:(INFO|WARNING|ERROR|VERBOSE\d*):CONSOLE[^\]]*\] "(.*)",
                                     source:) ");
        std::istringstream errors(browserStderr);
    for (std::string line; std::getline(errors, line);) {
        std::smatch match;
        if (std::regex_search(line, match, chromium)) {
            const std::string level = match[1];
            messages.push_back({level == "ERROR"     ? ConsoleMessage::Level::Error
                                : level == "WARNING" ? ConsoleMessage::Level::Warning
                                                     : ConsoleMessage::Level::Log,
                                match[2]});
        }
    }
    // Firefox: "console.log: text" and the like, and script errors.
    std::istringstream output(browserStdout + browserStderr);
    for (std::string line; std::getline(output, line);) {
        for (const auto& [prefix, level] :
             {std::pair{"console.log: ", ConsoleMessage::Level::Log},
              std::pair{"console.info: ", ConsoleMessage::Level::Log},
              std::pair{"console.warn: ", ConsoleMessage::Level::Warning},
              std::pair{"console.error: ", ConsoleMessage::Level::Error},
              std::pair{"JavaScript error: ", ConsoleMessage::Level::Error}}) {
            if (line.starts_with(prefix)) {
                std::string text = lineAfter(line, prefix);
                // Firefox quotes a logged string.
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
                    text = text.substr(1, text.size() - 2);
                }
                messages.push_back({level, text});
            }
        }
    }
    return messages;
}

bool exitStatus(const std::vector<ConsoleMessage>& messages, int32_t& status) {
    for (const ConsoleMessage& message : messages) {
        if (message.level == ConsoleMessage::Level::Log && message.text.starts_with(EXIT_REPORT)) {
            status = std::atoi(message.text.c_str() + std::string_view(EXIT_REPORT).size());
            return true;
        }
    }
    return false;
}

std::string programStdout(const std::vector<ConsoleMessage>& messages) {
    std::string text;
    for (const ConsoleMessage& message : messages) {
        if (message.level == ConsoleMessage::Level::Log && !message.text.starts_with(EXIT_REPORT)) {
            text += message.text + "\n";
        }
    }
    return text;
}

std::string programStderr(const std::vector<ConsoleMessage>& messages) {
    std::string text;
    for (const ConsoleMessage& message : messages) {
        if (message.level != ConsoleMessage::Level::Log) {
            text += message.text + "\n";
        }
    }
    return text;
}

}  // namespace browser_session
