#include "tools/xharness/browser.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string_view>

#include "tools/xharness/subprocess.h"
#include "tools/xharness/timing.h"

namespace browser {
namespace {

constexpr int32_t SERVER_START_MS = 5000;
constexpr int32_t POLL_MS = 10;
constexpr const char* EXIT_REPORT = "corvane exited with status ";
// Room for the page's heading and line above the canvas.
constexpr const char* CHROMIUM_WINDOW_SIZE = "--window-size=640,740";

// Firefox names its window "<page title> — Mozilla Firefox" (an em dash).
constexpr const char* FIREFOX_TITLE_SUFFIX = " \xE2\x80\x94 Mozilla Firefox";
// WebKitGTK's own small browser, shipped with the engine's library (libwebkit2gtk-4.1-0).
constexpr const char* MINIBROWSER = "/usr/lib/" CORVANE_MULTIARCH "/webkit2gtk-4.1/MiniBrowser";

pid_t serverPid = -1;
std::string servedFolder;
int32_t serverPort = 0;
std::string profile;
constexpr const char* SINK = "corvane";
pid_t soundPid = -1;
std::string soundFolder;
pid_t recorderPid = -1;
pid_t trimmerPid = -1;

void stopRecording() {
    for (pid_t* pid : {&recorderPid, &trimmerPid}) {
        if (*pid > 0) {
            subprocess::killAndReap(*pid, SIGKILL, POLL_MS);
            *pid = -1;
        }
    }
}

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

// Waits until a server just started is `ready`; when it ends first or is not ready within
// SERVER_START_MS, forgets its process and says so in `error`.
bool awaitServer(pid_t& pid, const std::function<bool()>& ready, const char* failure,
                 std::string& error) {
    const int64_t deadline = timing::nowMs() + SERVER_START_MS;
    int32_t status = 0;
    while (!ready()) {
        if (timing::nowMs() >= deadline || subprocess::reaped(pid, status)) {
            error = failure;
            pid = -1;
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
    return true;
}

bool startServer(const std::string& folder, std::string& error) {
    int32_t status = 0;
    if (serverPid > 0 && !subprocess::reaped(serverPid, status)) {
        if (folder == servedFolder) {
            return true;
        }
        subprocess::killAndReap(serverPid, SIGKILL, SERVER_START_MS);
    }
    servedFolder = folder;
    serverPort = freePort();
    if (serverPort == 0) {
        error = "no free port on 127.0.0.1";
        return false;
    }
    serverPid = subprocess::spawn({"python3", "-m", "http.server", std::to_string(serverPort),
                                   "--bind", "127.0.0.1", "--directory", folder},
                                  subprocess::environmentWith(nullptr));
    return awaitServer(
        serverPid, [] { return listening(serverPort); }, "the page's server did not start", error);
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
             // Firefox's built-in web-compatibility add-on logs its own lines to the same
             // console output as the page's; none of its interventions are needed here. The
             // pref that turns them off is perform_injections in Firefox ESR 140 and
             // enable_interventions in 153.
             "\"extensions.webcompat.disable_debug_logging\", true",
             "\"extensions.webcompat.perform_injections\", false",
             "\"extensions.webcompat.enable_interventions\", false",
         }) {
        prefs << "user_pref(" << pref << ");\n";
    }
}

// At the test process's end: the sound server and the folders it and the browser used.
void removeFolders() {
    stopRecording();
    if (soundPid > 0) {
        subprocess::killAndReap(soundPid, SIGKILL, SERVER_START_MS);
        soundPid = -1;
    }
    std::error_code ignored;
    if (!soundFolder.empty()) {
        std::filesystem::remove_all(soundFolder, ignored);
    }
    removeProfile();
}

// A private PulseAudio server with one silent output, the browser's only sound device, one
// per test process.
bool startSoundServer(std::string& error) {
    int32_t status = 0;
    if (soundPid > 0 && !subprocess::reaped(soundPid, status)) {
        return true;
    }
    static const bool removedAtExit = std::atexit(removeFolders) == 0;
    (void)removedAtExit;
    soundFolder = freshFolder("pulse");
    const std::string socket = soundFolder + "/native";
    soundPid = subprocess::spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "-L",
         "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
         std::string("module-null-sink sink_name=") + SINK + " rate=48000 channels=1"},
        subprocess::environmentWith(nullptr,
                                    {"HOME=" + soundFolder, "PULSE_RUNTIME_PATH=" + soundFolder}));
    return awaitServer(
        soundPid, [&socket] { return std::filesystem::exists(socket); },
        "the sound server did not start", error);
}

std::string lineAfter(std::string_view line, std::string_view prefix) {
    return std::string(line.substr(prefix.size()));
}

}  // namespace

std::string pageAddress(const std::string& folder, const std::string& page, std::string& error) {
    if (!startServer(folder, error)) {
        return "";
    }
    return "http://127.0.0.1:" + std::to_string(serverPort) + page;
}

void stopServing() {
    if (serverPid > 0) {
        subprocess::killAndReap(serverPid, SIGKILL, SERVER_START_MS);
        serverPid = -1;
    }
    servedFolder.clear();
}

std::string freshProfile(const char* stem) {
    removeProfile();
    profile = freshFolder(stem);
    return profile;
}

bool answers(const std::string& address) {
    // http://127.0.0.1:<port>/<page>
    const size_t colon = address.find(':', address.find("//"));
    return colon != std::string::npos && listening(std::atoi(address.c_str() + colon + 1));
}

std::vector<std::string> command(Kind kind, const std::string& address) {
    freshProfile(kind == Kind::Firefox ? "firefox" : kind == Kind::WebKit ? "webkit" : "chromium");
    if (kind == Kind::Firefox) {
        writeFirefoxPreferences(profile);
        return {"firefox-esr", "--no-remote", "--profile", profile, "--kiosk", address};
    }
    if (kind == Kind::WebKit) {
        // Not --private: a private session writes no console line at all. The window takes
        // the whole screen, as Firefox's kiosk window does.
        return {MINIBROWSER, "--full-screen", "--enable-write-console-messages-to-stdout=true",
                address};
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
            "--disable-background-networking",
            "--disable-component-update",
            "--window-position=0,0",
            CHROMIUM_WINDOW_SIZE,
            "--enable-logging=stderr",
            "--v=0",
            "--app=" + address};
}

std::string freshFolder(const char* stem) {
    const char* directory = std::getenv("TMPDIR");
    std::string path =
        std::string(directory != nullptr ? directory : "/tmp") + "/corvane-" + stem + "-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        return "";
    }
    return path;
}

bool environment(Kind kind, const std::vector<std::string>& gameEnvironment,
                 std::vector<std::string>& environment, std::string& error) {
    // The profile folder is fresh; HOME stays off the tester's own.
    environment = {"HOME=" + profile, "MOZ_CRASHREPORTER_DISABLE=1"};
    if (kind == Kind::WebKit) {
        for (const auto& [variable, folder] :
             {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"},
              std::pair{"XDG_CONFIG_HOME", "/config"}}) {
            std::error_code failed;
            std::filesystem::create_directory(profile + folder, failed);
            environment.push_back(std::string(variable) + "=" + profile + folder);
        }
    }
    std::string recording;
    bool disk = false;
    for (const std::string& entry : gameEnvironment) {
        disk = disk || entry == "SDL_AUDIODRIVER=disk";
        if (entry.starts_with("SDL_DISKAUDIOFILE=")) {
            recording = entry.substr(std::string_view("SDL_DISKAUDIOFILE=").size());
        }
    }
    stopRecording();
    if (!disk || recording.empty()) {
        return true;
    }
    if (!startSoundServer(error)) {
        return false;
    }
    const std::string server = "unix:" + soundFolder + "/native";
    environment.push_back("PULSE_SERVER=" + server);
    // parec reads the silent output's monitor; sox keeps the stretch from the first sound on
    // and ends after 200 ms of silence, so that the file stands still once a tone is over.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    recorderPid =
        subprocess::spawn({"parec", "--server=" + server, "-d", std::string(SINK) + ".monitor",
                           "--raw", "--format=s16le", "--rate=48000", "--channels=1"},
                          subprocess::environmentWith(nullptr), -1, fds[1]);
    trimmerPid =
        subprocess::spawn({"sox",     "-q", "-t",    "raw",  "-r", "48000", "-e",  "signed",
                           "-b",      "16", "-c",    "1",    "-",  "-t",    "raw", recording,
                           "silence", "1",  "0.001", "0.5%", "1",  "0.2",   "0.5%"},
                          subprocess::environmentWith(nullptr), fds[0]);
    close(fds[0]);
    close(fds[1]);
    if (recorderPid < 0 || trimmerPid < 0) {
        error = "cannot start the recorder";
        return false;
    }
    return true;
}

void removeProfile() {
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
        profile.clear();
    }
}

std::string windowTitle(Kind kind, const std::string& pageTitle) {
    return kind == Kind::Firefox ? pageTitle + FIREFOX_TITLE_SUFFIX : pageTitle;
}

std::string pageTitle(const std::string& windowName) {
    // Firefox adds its own name after a dash; Chromium's app window and MiniBrowser show the
    // title alone.
    if (windowName.ends_with(FIREFOX_TITLE_SUFFIX)) {
        return windowName.substr(0,
                                 windowName.size() - std::string_view(FIREFOX_TITLE_SUFFIX).size());
    }
    return windowName;
}

void windowFound(Kind kind, const std::string& displayName, unsigned long window) {
    if (kind != Kind::WebKit) {
        return;
    }
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return;
    }
    const int screen = DefaultScreen(display);
    XMoveResizeWindow(display, window, 0, 0,
                      static_cast<unsigned int>(DisplayWidth(display, screen)),
                      static_cast<unsigned int>(DisplayHeight(display, screen)));
    XCloseDisplay(display);
}

std::vector<ConsoleMessage> console(const std::string& browserStdout,
                                    const std::string& browserStderr) {
    std::vector<ConsoleMessage> messages;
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
            messages.push_back(
                {page ? ConsoleMessage::Level::Log : ConsoleMessage::Level::Warning, match[1]});
        } else if (std::regex_search(line, match, webkit) &&
                   std::string(match[1]).ends_with("/start.js")) {
            const std::string level = match[2];
            messages.push_back({level.ends_with("ERROR")  ? ConsoleMessage::Level::Error
                                : level.ends_with("WARN") ? ConsoleMessage::Level::Warning
                                                          : ConsoleMessage::Level::Log,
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
        for (const auto& [prefix, level] :
             {std::pair{"console.log: ", ConsoleMessage::Level::Log},
              std::pair{"console.info: ", ConsoleMessage::Level::Log},
              std::pair{"console.warn: ", ConsoleMessage::Level::Warning},
              std::pair{"console.error: ", ConsoleMessage::Level::Error}}) {
            if (line.starts_with(prefix)) {
                const std::string text = lineAfter(line, prefix);
                if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
                    messages.push_back({level, text.substr(1, text.size() - 2)});
                }
            }
        }
        static const std::regex pageError(
            R"re(^JavaScript error: (http://127\.0\.0\.1:|file://))re");
        if (std::regex_search(line, pageError)) {
            messages.push_back(
                {ConsoleMessage::Level::Error, lineAfter(line, "JavaScript error: ")});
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
        if (message.level == ConsoleMessage::Level::Error) {
            text += message.text + "\n";
        }
    }
    return text;
}

}  // namespace browser
