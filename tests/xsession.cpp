#include "tests/xsession.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "screen/host_scale.h"
#include "tools/png/png.h"
#include "tools/xharness/canvas.h"
#include "tools/xharness/desktop.h"
#include "tools/xharness/scratch.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"
#include "tools/xharness/xserver.h"

namespace {

constexpr int32_t GAME_STOP_MS = 2000;
constexpr int32_t POLL_MS = 5;
constexpr int32_t BUTTON_HOLD_MS = 60;
// On a desktop the window manager (which grabs presses to raise and focus windows) or the
// compositor's XWayland sits between the input and the game, and after a busy moment may
// hand over a press and its release in one go, while the game sees button levels only: hold
// longer there, though still within the 200 ms pause after a move.
constexpr int32_t DESKTOP_BUTTON_HOLD_MS = 150;
constexpr int32_t KEY_HOLD_MS = 20;
constexpr const char* GAME_TITLE = "corvane";
constexpr int32_t DEAL_POINTER = 243;
constexpr int32_t PLACED_MS = 300;  // client x and y of the pointer after a deal

// The target every session of this process runs.
const target::Target& chosen() {
    return target::current();
}

pid_t gamePid = -1;
bool gameEnded = false;
int32_t gameStatus = -1;
xserver::WindowId gameWindow = 0;
xserver::WindowId otherWindow = 0;  // the test's own window, for moving the focus away
std::string stdoutPath;
std::string stderrPath;
// What the next start changes of the target's launch: its environment entries (placed
// first, so they win over inherited variables), a page's address, another program file.
target::Options launchOptions;
// Where the program's frame sits in its window (0, 0 in a window of its own), and whether
// the started process, which may outlive the program (a browser does), has been reaped.
int32_t frameX = 0;
int32_t frameY = 0;
bool processReaped = true;

// Ends the started process where it outlived the program (a browser stays open on the end
// page), and removes what its launch made.
void endProcess() {
    if (gamePid > 0 && !processReaped) {
        subprocess::killAndReap(gamePid, SIGKILL, GAME_STOP_MS);
        processReaped = true;
    }
    target::cleanUp();
}

void removeCaptures() {
    for (std::string* path : {&stdoutPath, &stderrPath}) {
        if (!path->empty()) {
            unlink(path->c_str());
            path->clear();
        }
    }
}

bool spawnGame(const char* displayValue, std::string& error) {
    endProcess();
    removeCaptures();
    stdoutPath = scratch::file("corvane-stdout");
    stderrPath = scratch::file("corvane-stderr");
    if (stdoutPath.empty() || stderrPath.empty()) {
        error = "cannot create capture files";
        return false;
    }
    target::Options options = launchOptions;
    if (displayValue != nullptr) {
        options.display = displayValue;
    }
    options.outputFile = stdoutPath;
    options.errorFile = stderrPath;
    target::Process process;
    const bool started = target::launch(chosen(), options, process, error);
    gamePid = process.pid;
    processReaped = !started;
    frameX = 0;
    frameY = 0;
    gameEnded = false;
    gameStatus = -1;
    gameWindow = 0;
    return started;
}

// Frame pixels to device pixels and back at the session's scale, in quarters.
int32_t quarters() {
    return chosen().scalePercent / 25;
}

// A device pixel in the middle of frame pixel v's block, and the frame pixel whose block
// holds device pixel v (left of the window too), as the game's host maps them.
int32_t toDevice(int32_t v) {
    return scale::deviceCoordinate(v, quarters());
}

int32_t toFrame(int32_t v) {
    return scale::frameCoordinate(v, quarters());
}

// A device length in frame pixels; -1 where it is no whole number of them.
int32_t frameLength(int32_t device) {
    const int32_t frame = device * 4 / quarters();
    return scale::deviceLength(frame, quarters()) == device ? frame : -1;
}

// A desktop may show a new window first in one place and then move it to its own choice
// (weston does, within a tenth of a second): positions count once the window stays put.
void waitUntilPlaced(int64_t deadline) {
    int32_t x = 0;
    int32_t y = 0;
    xserver::clientOrigin(gameWindow, x, y);
    int64_t stillSince = timing::nowMs();
    while (timing::nowMs() - stillSince < PLACED_MS && timing::nowMs() < deadline) {
        timing::sleepMs(POLL_MS);
        int32_t nowX = 0;
        int32_t nowY = 0;
        xserver::clientOrigin(gameWindow, nowX, nowY);
        if (nowX != x || nowY != y) {
            x = nowX;
            y = nowY;
            stillSince = timing::nowMs();
        }
    }
}

}  // namespace

namespace xsession {

Rgb pixel(const Image& image, int32_t x, int32_t y) {
    const uint32_t rgb = xserver::pixel(image, x, y);
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
}

namespace {

// A pixel of the panel's heading, 2 pixels into the text cell at row 29, column 25.
constexpr int32_t PANEL_X = 8 * 24 + 2;
constexpr int32_t PANEL_Y = 8 * 28 + 2;
constexpr Rgb PANEL_RED = {170, 0, 0};

readback::Pixels pixels(const Image& image) {
    return [&image](int32_t x, int32_t y) { return xserver::pixel(image, x, y); };
}

}  // namespace

bool readCodes(const Image& image, board::Grid& codes) {
    return image.width == WINDOW_WIDTH && image.height == WINDOW_HEIGHT &&
           readback::readCodes(pixels(image), codes);
}

bool readTiles(const Image& image, board::Grid& codes, board::Grid& outlines) {
    return image.width == WINDOW_WIDTH && image.height == WINDOW_HEIGHT &&
           readback::readTiles(pixels(image), codes, outlines);
}

bool panelShown(const Image& image) {
    return image.width == WINDOW_WIDTH && image.height == WINDOW_HEIGHT &&
           xsession::pixel(image, PANEL_X, PANEL_Y) == PANEL_RED;
}

int32_t scalePercent() {
    return chosen().scalePercent;
}

target::Abilities abilities() {
    return target::abilities(chosen());
}

bool startServer(std::string& error, int32_t screenHeight) {
    const int32_t height = screenHeight != 0 ? screenHeight : target::screenHeight(chosen());
    return xserver::start(error, scalePercent(), height) && desktop::start(chosen().desktop, error);
}

bool startGame(std::string& error) {
    if (!xserver::connected()) {
        error = "no server";
        return false;
    }
    return spawnGame(desktop::programDisplay().c_str(), error);
}

bool startGameWithDisplay(const char* displayValue, std::string& error) {
    return spawnGame(displayValue, error);
}

bool startPage(const std::string& address, std::string& error) {
    launchOptions.address = address;
    const bool started = startGame(error);
    launchOptions = {};
    return started;
}

bool startProgram(const std::string& file, std::string& error) {
    launchOptions.program = file;
    const bool started = startGame(error);
    launchOptions = {};
    return started;
}

bool startGameWithoutSoundDevice(std::string& error) {
    return startGameWithEnvironment(target::noSoundDevice(chosen()), error);
}

bool startGameWithEnvironment(const std::vector<std::string>& extra, std::string& error) {
    launchOptions.environment = extra;
    const bool started = startGame(error);
    launchOptions = {};
    return started;
}

void stop() {
    endProcess();
    gamePid = -1;
    gameEnded = false;
    gameWindow = 0;
    killServer();
    removeCaptures();
}

void killServer() {
    otherWindow = 0;  // goes with the connection
    xserver::stop();
    desktop::stop();
}

bool findWindow(int32_t timeoutMs) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        // Where the window carries no process id (a browser's), it is found by its title.
        gameWindow = xserver::findWindow(target::windowHasProcessId(chosen()) ? gamePid : -1,
                                         target::windowTitle(chosen(), GAME_TITLE).c_str());
        if (gameWindow != 0) {
            target::windowFound(chosen(), xserver::displayName(), gameWindow);
            if (desktop::running() != desktop::Kind::Bare) {
                waitUntilPlaced(deadline);
            }
            if (!target::findFrame(chosen(), gameWindow, WINDOW_WIDTH, WINDOW_HEIGHT,
                                   static_cast<int32_t>(deadline - timing::nowMs()), frameX,
                                   frameY)) {
                return false;
            }
            // Where the game's warp leaves the visible pointer alone, put it where the
            // warp of the first deal does, so that one test holds on every target.
            if (!abilities().warps) {
                movePointer(DEAL_POINTER, DEAL_POINTER);
            }
            return true;
        }
        // A program gone with its process shows no window; a page whose program ended may
        // start it again in the same browser (Play again), its window's title changing as it
        // loads.
        if (timing::nowMs() >= deadline || (!running() && processReaped)) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

bool findFrameAtAnyScale(int32_t timeoutMs, int32_t& quarters) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    xserver::WindowId found = 0;
    for (;;) {
        gameWindow = xserver::findWindow(-1, target::windowTitle(chosen(), GAME_TITLE).c_str());
        if (gameWindow != 0 && gameWindow != found) {
            target::windowFound(chosen(), xserver::displayName(), gameWindow);
            found = gameWindow;
        }
        if (gameWindow != 0 &&
            target::findFrameAtAnyScale(chosen(), gameWindow, WINDOW_WIDTH, WINDOW_HEIGHT, quarters,
                                        frameX, frameY)) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

std::vector<std::array<int32_t, 2>> windowButtons() {
    return target::buttons(chosen(), gameWindow, frameX, frameY);
}

bool warpsMovePointer() {
    return abilities().warps;
}

std::string windowName() {
    return target::caption(chosen(), gameWindow);
}

void clientSize(int32_t& width, int32_t& height) {
    deviceClientSize(width, height);
    if (scalePercent() != 100) {
        width = frameLength(width);
        height = frameLength(height);
    }
}

void clientOrigin(int32_t& x, int32_t& y) {
    deviceClientOrigin(x, y);
    if (scalePercent() != 100) {
        x = toFrame(x);
        y = toFrame(y);
    }
}

void deviceClientSize(int32_t& width, int32_t& height) {
    target::frameSize(chosen(), gameWindow, WINDOW_WIDTH, WINDOW_HEIGHT, width, height);
}

void deviceClientOrigin(int32_t& x, int32_t& y) {
    xserver::clientOrigin(gameWindow, x, y);
    x += frameX;
    y += frameY;
}

bool devicePointerPosition(int32_t& x, int32_t& y) {
    if (!xserver::pointerPosition(gameWindow, x, y)) {
        return false;
    }
    x -= frameX;
    y -= frameY;
    return true;
}

bool deviceSizeHints(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight) {
    return xserver::sizeHints(gameWindow, minWidth, minHeight, maxWidth, maxHeight);
}

Image grab() {
    const Image shown = grabDevice();
    if (scalePercent() == 100 || shown.rgb.empty()) {
        return shown;
    }
    const int32_t block = quarters() / 4;
    if (quarters() % 4 != 0 || shown.width % block != 0 || shown.height % block != 0) {
        return {};
    }
    Image image;
    int32_t badX = 0;
    int32_t badY = 0;
    if (!canvas::readBlocks(shown, 0, 0, block, shown.width / block, shown.height / block, image,
                            badX, badY)) {
        return {};
    }
    return image;
}

Image grabDevice() {
    int32_t width = 0;
    int32_t height = 0;
    deviceClientSize(width, height);
    return xserver::grab(gameWindow, frameX, frameY, width, height);
}

bool waitForImage(const std::function<bool(const Image&)>& holds, int32_t timeoutMs, Image& last) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    for (;;) {
        last = grab();
        if (!last.rgb.empty() && holds(last)) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

void movePointer(int32_t x, int32_t y) {
    movePointerToDevice(toDevice(x), toDevice(y));
}

void movePointerToDevice(int32_t x, int32_t y) {
    xserver::movePointer(gameWindow, x + frameX, y + frameY);
    xserver::sync();
}

void click(uint32_t button) {
    pressButton(button);
    timing::sleepMs(desktop::running() == desktop::Kind::Bare ? BUTTON_HOLD_MS
                                                              : DESKTOP_BUTTON_HOLD_MS);
    releaseButton(button);
}

void tapKey(const char* keysymName) {
    pressKey(keysymName);
    timing::sleepMs(KEY_HOLD_MS);
    releaseKey(keysymName);
}

void requestClose() {
    if (!abilities().closeBox) {
        return;
    }
    xserver::requestClose(gameWindow);
    xserver::sync();
}

void pressButton(uint32_t button) {
    xserver::button(button, true);
    xserver::sync();
}

void releaseButton(uint32_t button) {
    xserver::button(button, false);
    xserver::sync();
}

void pressKey(const char* keysymName) {
    xserver::key(keysymName, true);
    xserver::sync();
}

void releaseKey(const char* keysymName) {
    xserver::key(keysymName, false);
    xserver::sync();
}

bool openOtherWindow() {
    if (otherWindow == 0) {
        otherWindow = xserver::openWindow(0, 0, 100, 60);
    }
    return otherWindow != 0;
}

void focusOtherWindow() {
    xserver::focus(otherWindow);
    xserver::sync();
}

void focusGame() {
    xserver::focus(gameWindow);
    xserver::sync();
    target::focusGiven(chosen(), xserver::displayName(), gameWindow);
}

void focusPointerRoot() {
    xserver::focusPointerRoot();
    xserver::sync();
}

bool signalGame(int signal) {
    return gamePid > 0 && !gameEnded && kill(gamePid, signal) == 0;
}

bool pointerPosition(int32_t& x, int32_t& y) {
    if (!devicePointerPosition(x, y)) {
        return false;
    }
    x = toFrame(x);
    y = toFrame(y);
    return true;
}

bool running() {
    if (gamePid <= 0 || gameEnded) {
        return false;
    }
    if (subprocess::reaped(gamePid, gameStatus)) {
        gameEnded = true;
        processReaped = true;
        return false;
    }
    // A process that outlives the program (a browser) reports the program's end.
    if (target::reportedExit(chosen(), readFile(stdoutPath), readFile(stderrPath), gameStatus)) {
        gameEnded = true;
        return false;
    }
    return true;
}

bool waitExit(int32_t timeoutMs, int32_t& status) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    while (running()) {
        if (timing::nowMs() >= deadline) {
            gameStatus = subprocess::killAndReap(gamePid, SIGKILL, GAME_STOP_MS);
            processReaped = true;
            gameEnded = true;
            status = gameStatus;
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
    status = gameStatus;
    return gameEnded;
}

std::string exitFault(int32_t timeoutMs) {
    int32_t status = -1;
    if (!waitExit(timeoutMs, status)) {
        return "still running after " + std::to_string(timeoutMs) + " ms";
    }
    if (status != 0) {
        return "exit status " + std::to_string(status);
    }
    const std::string printed = capturedStdout() + capturedStderr();
    return printed.empty() ? "" : "printed \"" + printed + "\"";
}

std::string temporaryFile(const char* stem) {
    return scratch::file(stem);
}

std::string capturedStdout() {
    return target::programStdout(chosen(), readFile(stdoutPath), readFile(stderrPath));
}

std::string capturedStderr() {
    return target::programStderr(chosen(), readFile(stdoutPath), readFile(stderrPath));
}

bool savePng(const Image& image, const std::string& path) {
    std::vector<uint8_t> rgba;
    rgba.reserve(image.rgb.size() * 4);
    for (const uint32_t rgb : image.rgb) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                 static_cast<uint8_t>(rgb), 255});
    }
    const std::vector<uint8_t> file = png::encode(image.width, image.height, rgba);
    return !file.empty() && png::writeFile(path, file);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace xsession
