#include "tests/wayland_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>

#include "control/control.h"
#include "tools/png/png.h"
#include "tools/xharness/canvas.h"
#include "tools/xharness/scratch.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace {

constexpr int32_t POLL_MS = 20;
constexpr int32_t TOOL_MS = 5000;  // swaymsg, grim, wtype, weston-screenshooter
constexpr int32_t STOP_GRACE_MS = 2000;
// The game reads button levels, so a press is held a while; the release, a swaymsg started
// after it, comes later still on a busy machine, and a press still held when the 200 ms
// pause after a move ends removes the next group too.
constexpr int32_t BUTTON_HOLD_MS = 80;
constexpr uid_t UNPRIVILEGED = 65534;       // sway will not run as root
constexpr int32_t POINTER_SETTLE_MS = 200;  // for weston to take one motion before the next
// The output's logical size, the private X server's screen at 100 %: room for the window
// and the title bar sway gives it.
constexpr int32_t OUTPUT_WIDTH = xserver::SCREEN_WIDTH;
constexpr int32_t OUTPUT_HEIGHT = xserver::SCREEN_HEIGHT;
constexpr const char* WESTON_SOCKET = "wayland-corvane";

wayland_session::Compositor compositor = wayland_session::Compositor::SwayHeadless;
int32_t outputScale = 1;
std::string compositorFolder;  // sway's XDG_RUNTIME_DIR, with its sockets
std::string socketName;        // WAYLAND_DISPLAY
std::string ipcSocket;         // SWAYSOCK
pid_t compositorPid = -1;
pid_t gamePid = -1;
bool gameReaped = true;
int32_t gameStatus = -1;
std::string stdoutPath;
std::string stderrPath;
// The client area in the layout's logical units, and the output it is on: its name, its
// top-left corner in the layout and its scale.
int32_t clientX = 0;
int32_t clientY = 0;
std::string windowOutput;
int32_t windowOutputX = 0;
int32_t windowOutputY = 0;
int32_t windowScale = 1;
int32_t clientWidth = 0;
int32_t clientHeight = 0;
std::string title;

bool isSway() {
    return compositor != wayland_session::Compositor::WestonOnX11;
}

bool onX11() {
    return compositor != wayland_session::Compositor::SwayHeadless;
}

bool asRoot() {
    return geteuid() == 0;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A Wayland client of the session: no X display, whatever this process was given, so that
// nothing falls back to one.
std::vector<std::string> clientEnvironment() {
    return subprocess::environmentWith(
        nullptr, {"XDG_RUNTIME_DIR=" + compositorFolder, "WAYLAND_DISPLAY=" + socketName,
                  "SWAYSOCK=" + ipcSocket});
}

// Runs one of sway's tools; true with its standard output where it ended with status 0.
bool runTool(const std::vector<std::string>& argv, std::string& output) {
    const std::string path = scratch::file("corvane-wayland-tool-");
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const int32_t status = subprocess::run(argv, clientEnvironment(), TOOL_MS, fd);
    if (fd >= 0) {
        close(fd);
    }
    output = readWhole(path);
    std::remove(path.c_str());
    return status == 0;
}

bool runTool(const std::vector<std::string>& argv) {
    std::string ignored;
    return runTool(argv, ignored);
}

void swaymsg(const std::vector<std::string>& command) {
    std::vector<std::string> argv = {"swaymsg"};
    argv.insert(argv.end(), command.begin(), command.end());
    runTool(argv);
}

// The compositor's command line, under root run as the unprivileged user (and ended with
// this process, which the change of user would otherwise forget).
std::vector<std::string> compositorCommand(const std::string& config) {
    std::vector<std::string> argv;
    if (asRoot()) {
        argv = {"setpriv",        "--reuid=65534",    "--regid=65534",
                "--clear-groups", "--pdeathsig=KILL", "--"};
    }
    if (isSway()) {
        argv.insert(argv.end(), {"sway", "-c", config});
    } else {
        // The kiosk shell puts a window of a fixed size at the output's top-left corner;
        // --debug offers the screenshooter. The size is in logical units.
        argv.insert(
            argv.end(),
            {"weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman",
             "--debug", std::string("--socket=") + WESTON_SOCKET,
             "--width=" + std::to_string(OUTPUT_WIDTH), "--height=" + std::to_string(OUTPUT_HEIGHT),
             "--scale=" + std::to_string(outputScale)});
    }
    return argv;
}

// The first entry of the runtime folder whose name starts with `prefix` and ends with
// `suffix`, other than a lock file; "" while there is none.
std::string entryNamed(std::string_view prefix, std::string_view suffix) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(compositorFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix) && !name.ends_with(".lock")) {
            return name;
        }
    }
    return "";
}

bool compositorReady() {
    if (!isSway()) {
        socketName = entryNamed(WESTON_SOCKET, "");
        return !socketName.empty();
    }
    socketName = entryNamed("wayland-", "");
    const std::string ipc = entryNamed("sway-ipc.", ".sock");
    ipcSocket = ipc.empty() ? "" : compositorFolder + "/" + ipc;
    return !socketName.empty() && !ipcSocket.empty() && runTool({"swaymsg", "-t", "get_outputs"});
}

bool gameEnded() {
    if (!gameReaped && subprocess::reaped(gamePid, gameStatus)) {
        gameReaped = true;
    }
    return gameReaped;
}

// The game's window in sway's tree once sway floats it, as it does a window of a fixed size
// (tiled, it would be stretched over the output): its title, the client area and its output.
bool readWindow(const nlohmann::json& node) {
    if (node.value("type", "") == "output") {
        windowOutput = node.value("name", "");
        windowOutputX = node["rect"].value("x", 0);
        windowOutputY = node["rect"].value("y", 0);
        const nlohmann::json& scale = node["scale"];
        windowScale = scale.is_number() ? static_cast<int32_t>(scale.get<double>()) : 1;
    }
    if (node.value("pid", -1) == gamePid && node.value("type", "") == "floating_con") {
        const nlohmann::json& rect = node["rect"];
        const nlohmann::json& inner = node["window_rect"];
        clientX = rect.value("x", 0) + inner.value("x", 0);
        clientY = rect.value("y", 0) + inner.value("y", 0);
        clientWidth = inner.value("width", 0);
        clientHeight = inner.value("height", 0);
        title = node.value("name", "");
        return clientWidth > 0 && clientHeight > 0;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        if (node.contains(children)) {
            for (const nlohmann::json& child : node[children]) {
                if (readWindow(child)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Where the window is now: sway places it anew as it floats it and adds its title bar.
bool readTree() {
    std::string tree;
    if (!runTool({"swaymsg", "-t", "get_tree"}, tree)) {
        return false;
    }
    const nlohmann::json parsed = nlohmann::json::parse(tree, nullptr, false);
    return !parsed.is_discarded() && readWindow(parsed);
}

xserver::Image imageOfPng(const std::string& path) {
    xserver::Image image;
    std::vector<uint8_t> rgba;
    std::string error;
    const std::string bytes = readWhole(path);
    if (!png::decode(std::vector<uint8_t>(bytes.begin(), bytes.end()), image.width, image.height,
                     rgba, error)) {
        return {};
    }
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < image.rgb.size(); ++i) {
        image.rgb[i] = (uint32_t{rgba[4 * i]} << 16) | (uint32_t{rgba[4 * i + 1]} << 8) |
                       uint32_t{rgba[4 * i + 2]};
    }
    return image;
}

// The window's output: grim under sway; weston's screenshooter writes its file, named by the time,
// into the folder it runs in.
xserver::Image screenshot() {
    xserver::Image image;
    if (isSway()) {
        const std::string path = scratch::file("corvane-wayland-shot-");
        if (runTool({"grim", "-o", windowOutput, "-t", "png", path})) {
            image = imageOfPng(path);
        }
        std::remove(path.c_str());
        return image;
    }
    const std::string folder = scratch::folder("corvane-weston-shot-");
    if (runTool({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder})) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            image = imageOfPng(entry.path().string());
        }
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return image;
}

// weston's x11 back end moves its pointer, which its screenshots show, by the private
// server's pointer motion, clamped to its output: far to the bottom right puts it in the
// output's corner, away from the window at the top-left. Motion that comes before weston
// listens is lost, so this goes on until the pointer has left the top-left corner, whose
// margin the frame draws black: true once it has.
bool parkWestonPointer(int64_t deadline) {
    constexpr int32_t CORNER = 8;  // the frame's black margin, in logical units
    for (;;) {
        xserver::movePointerOnScreen(0, 0);
        xserver::sync();
        timing::sleepMs(POINTER_SETTLE_MS);
        xserver::movePointerOnScreen(OUTPUT_WIDTH * outputScale - 1,
                                     OUTPUT_HEIGHT * outputScale - 1);
        xserver::sync();
        timing::sleepMs(POINTER_SETTLE_MS);
        const xserver::Image shot = screenshot();
        bool clear = shot.width >= CORNER * outputScale && shot.height >= CORNER * outputScale;
        for (int32_t y = 0; clear && y < CORNER * outputScale; ++y) {
            for (int32_t x = 0; clear && x < CORNER * outputScale; ++x) {
                clear = xserver::pixel(shot, x, y) == 0;
            }
        }
        if (clear) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
    }
}

void endCompositor() {
    if (compositorPid > 0) {
        subprocess::killAndReap(compositorPid, SIGTERM, STOP_GRACE_MS);
        compositorPid = -1;
    }
}

}  // namespace

namespace wayland_session {

bool startCompositor(Compositor kind, int32_t scale, std::string& error) {
    compositor = kind;
    outputScale = scale;
    windowScale = scale;
    windowOutputX = 0;
    windowOutputY = 0;
    compositorFolder = scratch::folder("corvane-wayland-");
    if (compositorFolder.empty()) {
        error = "no runtime folder";
        return false;
    }
    chmod(compositorFolder.c_str(), 0700);
    if (asRoot() && chown(compositorFolder.c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0) {
        error = "cannot give the runtime folder to user 65534";
        return false;
    }
    const std::string config = compositorFolder + "/sway.conf";
    std::ofstream(config) << "output " << (onX11() ? "X11-1" : "HEADLESS-1") << " resolution "
                          << OUTPUT_WIDTH * scale << "x" << OUTPUT_HEIGHT * scale << " scale "
                          << scale << "\n";
    std::vector<std::string> extra = {
        "XDG_RUNTIME_DIR=" + compositorFolder, "WAYLAND_DISPLAY=", "WLR_RENDERER=pixman",
        "WLR_LIBINPUT_NO_DEVICES=1", onX11() ? "WLR_BACKENDS=x11" : "WLR_BACKENDS=headless"};
    if (onX11() && !xserver::start(error, 100 * scale)) {
        return false;
    }
    const std::string display = onX11() ? xserver::displayName() : "";
    const std::string log = compositorFolder + "/compositor.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    compositorPid = subprocess::spawn(
        compositorCommand(config),
        subprocess::environmentWith(onX11() ? display.c_str() : nullptr, extra), -1, logFd, logFd);
    if (logFd >= 0) {
        close(logFd);
    }
    if (!subprocess::awaitReady(compositorPid, compositorReady, SHOW_MS)) {
        error = "the compositor did not start: " + readWhole(log);
        return false;
    }
    return true;
}

bool startGame(std::string& error, const std::vector<std::string>& extra,
               const std::string& program) {
    stdoutPath = scratch::file("corvane-wayland-out-");
    stderrPath = scratch::file("corvane-wayland-err-");
    target::Options options;
    options.environment = extra;
    // The socket by its full path, and no runtime folder of the compositor's: the sound
    // libraries of a root process refuse another user's folder on stderr.
    options.environment.push_back("WAYLAND_DISPLAY=" + compositorFolder + "/" + socketName);
    options.outputFile = stdoutPath;
    options.errorFile = stderrPath;
    options.program = program;
    target::Process process;
    const bool started = target::launch(target::current(), options, process, error);
    gamePid = process.pid;
    gameReaped = !started;
    gameStatus = -1;
    clientWidth = 0;
    clientHeight = 0;
    return started;
}

std::string runtimeFolder() {
    return compositorFolder;
}

pid_t gameProcess() {
    return gamePid;
}

void endGame() {
    if (!gameReaped && gamePid > 0) {
        subprocess::killAndReap(gamePid, SIGKILL, STOP_GRACE_MS);
    }
    gameReaped = true;
}

void stop() {
    endGame();
    endCompositor();
    if (xserver::connected()) {
        xserver::stop();
    }
    for (std::string* path : {&stdoutPath, &stderrPath}) {
        if (!path->empty()) {
            std::remove(path->c_str());
            path->clear();
        }
    }
    if (!compositorFolder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(compositorFolder, error);
        compositorFolder.clear();
    }
    socketName.clear();
    ipcSocket.clear();
}

void killCompositor() {
    endCompositor();
}

bool moveToNewOutput(int32_t scale) {
    std::string before;
    std::string after;
    if (!runTool({"swaymsg", "-t", "get_outputs"}, before) ||
        !runTool({"swaymsg", "create_output"}) ||
        !runTool({"swaymsg", "-t", "get_outputs"}, after)) {
        return false;
    }
    std::string added;
    const nlohmann::json old = nlohmann::json::parse(before, nullptr, false);
    for (const nlohmann::json& output : nlohmann::json::parse(after, nullptr, false)) {
        const std::string name = output.value("name", "");
        bool known = false;
        for (const nlohmann::json& was : old) {
            known = known || was.value("name", "") == name;
        }
        added = known ? added : name;
    }
    const std::string resolution =
        std::to_string(OUTPUT_WIDTH * scale) + "x" + std::to_string(OUTPUT_HEIGHT * scale);
    return !added.empty() &&
           runTool({"swaymsg", "output", added, "resolution", resolution, "scale",
                    std::to_string(scale)}) &&
           runTool({"swaymsg", "[pid=" + std::to_string(gamePid) + "]", "move", "container", "to",
                    "output", added}) &&
           readTree() && windowOutput == added;
}

bool findWindow(int32_t timeoutMs) {
    if (!isSway()) {
        clientX = 0;
        clientY = 0;
        clientWidth = control::WINDOW_WIDTH;
        clientHeight = control::WINDOW_HEIGHT;
        return parkWestonPointer(timing::nowMs() + timeoutMs) && running();
    }
    const int64_t deadline = timing::nowMs() + timeoutMs;
    while (!readTree()) {
        if (timing::nowMs() >= deadline || gameEnded()) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
    return true;
}

bool windowFacts(std::string& windowTitle, int32_t& width, int32_t& height) {
    windowTitle = title;
    width = clientWidth;
    height = clientHeight;
    return isSway();
}

xserver::Image grabDeviceClient() {
    if (isSway() && !readTree()) {
        return {};
    }
    const xserver::Image shot = screenshot();
    xserver::Image client;
    const int32_t left = (clientX - windowOutputX) * windowScale;
    const int32_t top = (clientY - windowOutputY) * windowScale;
    client.width = clientWidth * windowScale;
    client.height = clientHeight * windowScale;
    if (shot.width < left + client.width || shot.height < top + client.height) {
        return {};
    }
    for (int32_t y = 0; y < client.height; ++y) {
        for (int32_t x = 0; x < client.width; ++x) {
            client.rgb.push_back(xserver::pixel(shot, left + x, top + y));
        }
    }
    return client;
}

xserver::Image grabDeviceRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const std::string path = scratch::file("corvane-wayland-shot-");
    const std::string geometry = std::to_string(clientX + x) + "," + std::to_string(clientY + y) +
                                 " " + std::to_string(width) + "x" + std::to_string(height);
    xserver::Image image;
    if (runTool({"grim", "-g", geometry, "-t", "png", "-l", "0", path})) {
        image = imageOfPng(path);
    }
    std::remove(path.c_str());
    return image;
}

bool grabFrame(xserver::Image& frame, int32_t& badX, int32_t& badY) {
    const xserver::Image client = grabDeviceClient();
    badX = -1;
    badY = -1;
    return client.width > 0 &&
           canvas::readBlocks(client, 0, 0, windowScale, client.width / windowScale,
                              client.height / windowScale, frame, badX, badY);
}

bool waitForFrame(const std::function<bool(const xserver::Image&)>& holds, int32_t timeoutMs,
                  xserver::Image& last) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        int32_t badX = 0;
        int32_t badY = 0;
        if (grabFrame(last, badX, badY) && holds(last)) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

void movePointer(int32_t x, int32_t y) {
    swaymsg(
        {"seat", "-", "cursor", "set", std::to_string(clientX + x), std::to_string(clientY + y)});
}

void movePointerOff() {
    swaymsg({"seat", "-", "cursor", "set", "0", "0"});
}

void click(const char* button) {
    swaymsg({"seat", "-", "cursor", "press", button});
    timing::sleepMs(BUTTON_HOLD_MS);
    swaymsg({"seat", "-", "cursor", "release", button});
}

void tapKey(const char* keyName) {
    runTool({"wtype", "-k", keyName});
}

bool requestClose() {
    return runTool({"swaymsg", "[pid=" + std::to_string(gamePid) + "]", "kill"});
}

int32_t waitExit(int32_t timeoutMs) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    while (!gameEnded()) {
        if (timing::nowMs() >= deadline) {
            subprocess::killAndReap(gamePid, SIGKILL, STOP_GRACE_MS);
            gameReaped = true;
            return -1;
        }
        timing::sleepMs(POLL_MS);
    }
    return gameStatus;
}

bool running() {
    return !gameEnded();
}

std::string capturedStdout() {
    return readWhole(stdoutPath);
}

std::string capturedStderr() {
    return readWhole(stderrPath);
}

}  // namespace wayland_session
