/*
 * Turns a Target, which is a program with a desktop and a scale, into every answer that differs
 * between programs: its name, its abilities, its files, how it is launched, the environment that
 * hides sound devices, and where its window, frame, buttons and console are. Most answers split on
 * inBrowser, handing browser programs to the browser, page and console code and the others to
 * xserver or to the raw streams. launch runs describe to fill a Launch, merges that into this
 * process's environment, then starts the child with spawn, or spawnWithPipes for the phone.
 * current parses CORVANE_TARGET once and keeps the result.
 */
#include "tools/xharness/target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tools/xharness/browser.h"
#include "tools/xharness/console.h"
#include "tools/xharness/devtools.h"
#include "tools/xharness/page.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/wine.h"
#include "tools/xharness/xserver.h"

namespace target {

namespace {

// Only its first character is used, as getline's delimiter.
constexpr const char* SEPARATOR = "+";

// Each program's name in a target's name, its file, and what builds it.
struct ProgramInfo {
    Program program;
    const char* name;
    const char* buildCommand;
};
// The first entry doubles as info's fallback; name takes each program's text from here, and parse
// matches the first word against it.
constexpr ProgramInfo PROGRAMS[] = {
    {Program::Native, "native", "cmake --build"},
    {Program::Wine, "wine", "make windows-package"},
    {Program::Qemu, "qemu", "make arm64-package"},
    {Program::Chromium, "chromium", "make web-package"},
    {Program::Firefox, "firefox", "make web-package"},
    {Program::WebKit, "webkit", "make web-package"},
    {Program::Phone, "phone", "make web-package"},
};

const ProgramInfo& info(Program program) {
    for (const ProgramInfo& candidate : PROGRAMS) {
        if (candidate.program == program) {
            return candidate;
        }
    }
    // Reached only for a value outside the table, which then answers as the native program.
    return PROGRAMS[0];
}

bool inBrowser(const Target& target) {
    return target.program == Program::Chromium || target.program == Program::Firefox ||
           target.program == Program::WebKit || target.program == Program::Phone;
}

browser::Kind browserKind(const Target& target) {
    switch (target.program) {
        case Program::Firefox:
            return browser::Kind::Firefox;
        case Program::WebKit:
            return browser::Kind::WebKit;
        default:
            // The phone is headless Chromium, so it falls here with Chromium.
            return browser::Kind::Chromium;
    }
}

}  // namespace

bool parse(const std::string& name, Target& target, std::string& error) {
    // Reset first, so that parts a name leaves out keep their defaults: "wine" gives a bare
    // desktop at 100 percent.
    target = Target{};
    std::istringstream words(name);
    bool first = true;
    // The first word must be a program; each later word is a desktop or a scale, in any order, and
    // a repeated kind replaces the earlier one, so "native+scale150+scale200" ends at 200.
    for (std::string word; std::getline(words, word, SEPARATOR[0]); first = false) {
        bool known = false;
        if (first) {
            for (const ProgramInfo& program : PROGRAMS) {
                if (word == program.name) {
                    target.program = program.program;
                    known = true;
                }
            }
        } else if (word == "scale150" || word == "scale200") {
            // The digits after the five letters of "scale": "scale150" gives 150.
            target.scalePercent = std::atoi(word.c_str() + 5);
            known = true;
        } else {
            for (const desktop::Kind kind : {desktop::Kind::Openbox, desktop::Kind::Mutter,
                                             desktop::Kind::I3, desktop::Kind::Weston}) {
                if (word == desktop::name(kind)) {
                    target.desktop = kind;
                    known = true;
                }
            }
        }
        if (!known) {
            error = "no target named '" + name + "': a program (native, wine, qemu, chromium, " +
                    "firefox, webkit, phone), then any of a desktop (openbox, mutter, i3, weston) "
                    "and a " +
                    "scale (scale150, scale200), joined by '+'";
            return false;
        }
    }
    // Still true only when no word was read, as for an empty name.
    if (first) {
        error = "no target named ''";
        return false;
    }
    return true;
}

// Defaults are left out, so for the values parse produces the name parses back: Target{Wine, Bare,
// 200} gives "wine+scale200".
std::string name(const Target& target) {
    std::string text = info(target.program).name;
    if (target.desktop != desktop::Kind::Bare) {
        text.append(SEPARATOR).append(desktop::name(target.desktop));
    }
    if (target.scalePercent != 100) {
        text.append(SEPARATOR).append("scale").append(std::to_string(target.scalePercent));
    }
    return text;
}

const Target& current() {
    // The lambda runs on the first call only; a bad name exits with status 2, and an unset
    // variable keeps the default Target.
    static const Target chosen = [] {
        const char* value = std::getenv("CORVANE_TARGET");
        Target target;
        std::string error;
        if (value != nullptr && !parse(value, target, error)) {
            std::fprintf(stderr, "CORVANE_TARGET: %s\n", error.c_str());
            std::exit(2);
        }
        return target;
    }();
    return chosen;
}

Abilities abilities(const Target& target) {
    const bool page = inBrowser(target);
    const bool wine = target.program == Program::Wine;
    // Example: chromium on a bare server is a page with sound but no own window, close box,
    // signals or warps; wine on a bare server owns its window and warps, but takes no signals and
    // reports no display faults.
    return {
        .page = page,
        .ownWindow = !page && target.desktop == desktop::Kind::Bare,
        // A page's close box is the browser's: it would end the browser, not the program.
        .closeBox = !page,
        .signals = !page && !wine,
        .displayFaults = !page && !wine,
        // Under weston a warp moves only XWayland's idea of the pointer; a page cannot warp.
        .warps = !page && target.desktop != desktop::Kind::Weston,
        // Firefox here never starts its audio, whatever the output. WebKit's reaches the
        // recorded sink, but at most about 80 ms of the quarter-second beep were recorded.
        .sound = target.program == Program::Chromium || !page,
    };
}

int32_t screenHeight(const Target& target) {
    return inBrowser(target) ? xserver::PAGE_SCREEN_HEIGHT : xserver::SCREEN_HEIGHT;
}

std::string programFile(Program program) {
    switch (program) {
        case Program::Native:
            // The CORVANE_ macros come from the build; every browser program runs the same page's
            // WebAssembly.
            return CORVANE_BINARY;
        case Program::Wine:
            return CORVANE_WINDOWS_EXE;
        case Program::Qemu:
            return CORVANE_ARM64_PROGRAM;
        case Program::Chromium:
        case Program::Firefox:
        case Program::WebKit:
        case Program::Phone:
            return pageFolder() + "/corvane.wasm";
    }
    return "";
}

const char* buildCommand(Program program) {
    return info(program).buildCommand;
}

std::string pageFolder() {
    return CORVANE_WEB_PAGE_DIR;
}

std::string winePrefix(int32_t scalePercent) {
    // The macro is a string literal joined to "-scale" at compile time: 150 gives the prefix
    // followed by "-scale150".
    return scalePercent == 100 ? CORVANE_WINE_PREFIX
                               : CORVANE_WINE_PREFIX "-scale" + std::to_string(scalePercent);
}

namespace {

// What starts the target's program: its command, and the extra "NAME=value" entries of its
// environment.
struct Launch {
    std::vector<std::string> command;
    std::vector<std::string> environment;
};

bool describe(const Target& target, const Options& options, Launch& launch, std::string& error) {
    // A file given in options replaces the built one; where an address is given, the existence
    // check is skipped for every program.
    const std::string file =
        !options.program.empty() ? options.program : programFile(target.program);
    if (options.address.empty() && !std::filesystem::exists(file)) {
        error = "no " + file + ": build it with '" + buildCommand(target.program) + "'";
        return false;
    }
    // The caller's entries come first, and each program's own are appended after them.
    launch.environment = options.environment;
    switch (target.program) {
        case Program::Native:
            launch.command = {file};
            launch.command.insert(launch.command.end(), options.arguments.begin(),
                                  options.arguments.end());
            return true;
        case Program::Wine: {
            launch.command = {"wine", file};
            launch.command.insert(launch.command.end(), options.arguments.begin(),
                                  options.arguments.end());
            // Quiet Wine, so that the console stays the program's own.
            const std::vector<std::string> quiet = subprocess::quietWine(
                !options.winePrefix.empty() ? options.winePrefix : winePrefix(target.scalePercent));
            launch.environment.insert(launch.environment.end(), quiet.begin(), quiet.end());
            return true;
        }
        // -L names the root where qemu-user looks for the arm64 program's interpreter and
        // libraries.
        case Program::Qemu:
            // The program keeps qemu's process id, which is the id its window carries.
            launch.command = {"qemu-aarch64-static", "-L", CORVANE_ARM64_ROOT, file};
            return true;
        case Program::Chromium:
        case Program::Firefox:
        case Program::WebKit: {
            const std::string address = !options.address.empty()
                                            ? options.address
                                            : browser::pageAddress(pageFolder(), "/", error);
            if (address.empty()) {
                return false;
            }
            launch.command = browser::command(browserKind(target), address);
            std::vector<std::string> environment;
            // The browser's entries are computed from options.environment and appended after those
            // entries.
            if (!browser::environment(browserKind(target), options.environment, environment,
                                      error)) {
                return false;
            }
            launch.environment.insert(launch.environment.end(), environment.begin(),
                                      environment.end());
            return true;
        }
        case Program::Phone: {
            // Headless Chromium on a blank page; the test opens the page and sets the screen
            // over the DevTools pipe. The ratio is the browser's own from the start, as on a
            // phone: emulated later, the page's layout is rounded to whole CSS pixels.
            const std::string phoneProfile = browser::freshProfile("phone");
            if (phoneProfile.empty()) {
                error = "cannot make a browser profile";
                return false;
            }
            launch.command = browser::headlessChromiumCommand(phoneProfile, options.deviceRatio);
            // HOME points at the fresh profile, so the browser writes its per-user files there.
            launch.environment.push_back("HOME=" + phoneProfile);
            return true;
        }
    }
    // Reached only for a value outside the enumeration.
    return false;
}

}  // namespace

bool launch(const Target& target, const Options& options, Process& process, std::string& error) {
    Launch command;
    if (!describe(target, options, command, error)) {
        return false;
    }
    // The Launch's entries are the extra ones, placed ahead of the inherited environment; no
    // display leaves DISPLAY out altogether.
    const std::vector<std::string> environment = subprocess::environmentWith(
        options.display ? options.display->c_str() : nullptr, command.environment);
    // Appending lets successive starts share one log; an empty path gives -1, which spawn turns
    // into /dev/null.
    const auto openLog = [](const std::string& path) {
        return path.empty() ? -1
                            : open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    };
    const int output = openLog(options.outputFile);
    const int errors = openLog(options.errorFile);
    // Reset so that commands and replies stay -1 for every program but the phone.
    process = {};
    if (target.program == Program::Phone) {
        process.pid = subprocess::spawnWithPipes(command.command, environment, output, errors,
                                                 devtools::BROWSER_READS, devtools::BROWSER_WRITES,
                                                 process.commands, process.replies);
    } else {
        process.pid = subprocess::spawn(command.command, environment, -1, output, errors);
    }
    // The child holds its own copies after the start, so these are closed whether or not it
    // started.
    for (const int log : {output, errors}) {
        if (log >= 0) {
            close(log);
        }
    }
    if (process.pid < 0) {
        // For Wine and qemu this names the emulator rather than the built file.
        error = "cannot start " + command.command.front();
        return false;
    }
    return true;
}

std::vector<std::string> noSoundDevice(const Target& target) {
    switch (target.program) {
        case Program::Native:
        case Program::Qemu:
            // SDL's ALSA driver alone, with an ALSA configuration that defines no device.
            return {"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=/dev/null"};
        // The same overrides as quietWine's, plus winepulse.drv and wineoss.drv.
        case Program::Wine:
            // Wine's own sound drivers off: SDL falls back to DirectSound, which finds none.
            // (Wine's ALSA driver without a device would print its errors.)
            return {"WINEDLLOVERRIDES=winealsa.drv,winepulse.drv,wineoss.drv,mscoree,mshtml=d"};
        case Program::Chromium:
        case Program::Firefox:
        case Program::WebKit:
        case Program::Phone:
            // No sound server to reach, and no ALSA device.
            return {"PULSE_SERVER=unix:/nonexistent", "ALSA_CONFIG_PATH=/dev/null"};
    }
    // Reached only for a value outside the enumeration.
    return {};
}

void cleanUp() {
    browser::removeProfile();
}

std::string windowTitle(const Target& target, const std::string& caption) {
    return inBrowser(target) ? browser::windowTitle(browserKind(target), caption) : caption;
}

std::string caption(const Target& target, unsigned long window) {
    return inBrowser(target) ? browser::pageTitle(xserver::windowTitle(window))
                             : xserver::windowName(window);
}

bool windowHasProcessId(const Target& target) {
    return !inBrowser(target);
}

bool findFrame(const Target& target, unsigned long window, int32_t frameWidth, int32_t frameHeight,
               int32_t timeoutMs, int32_t& x, int32_t& y) {
    if (inBrowser(target)) {
        return page::waitForCanvas(window, frameWidth, frameHeight, timeoutMs, x, y);
    }
    // A window of its own is all frame, so the frame starts at its client area's top-left, with no
    // waiting.
    x = 0;
    y = 0;
    return true;
}

bool findFrameAtAnyScale(const Target& target, unsigned long window, int32_t frameWidth,
                         int32_t frameHeight, int32_t& quarters, int32_t& x, int32_t& y) {
    // A program in a window of its own answers false without looking at the window.
    return inBrowser(target) &&
           page::findAtAnyScale(window, frameWidth, frameHeight, quarters, x, y);
}

void frameSize(const Target& target, unsigned long window, int32_t frameWidth, int32_t frameHeight,
               int32_t& width, int32_t& height) {
    if (inBrowser(target)) {
        width = frameWidth;
        height = frameHeight;
        return;
    }
    // Its own window reports the client area read from the X server, whatever frame size was
    // asked.
    xserver::clientSize(window, width, height);
}

std::vector<std::array<int32_t, 2>> buttons(const Target& target, unsigned long window,
                                            int32_t frameX, int32_t frameY) {
    if (!inBrowser(target)) {
        return {};
    }
    return page::buttons(window, frameX, frameY);
}

void windowFound(const Target& target, const std::string& displayName, unsigned long window) {
    // Wine and the browsers each get their own hook; the other programs need none.
    if (target.program == Program::Wine) {
        wine::windowFound(displayName, window);
    }
    if (inBrowser(target)) {
        browser::windowFound(browserKind(target), displayName, window);
    }
}

void focusGiven(const Target& target, const std::string& displayName, unsigned long window) {
    if (target.program == Program::Wine) {
        wine::focusGiven(displayName, window);
    }
}

std::string programStdout(const Target& target, const std::string& out, const std::string& err) {
    // A browser writes the page's console into its own streams, so both streams are read together
    // and the program's part is picked out; other programs' streams pass through unchanged.
    return inBrowser(target) ? console::programStdout(console::read(out, err)) : out;
}

std::string programStderr(const Target& target, const std::string& out, const std::string& err) {
    return inBrowser(target) ? console::programStderr(console::read(out, err)) : err;
}

bool reportedExit(const Target& target, const std::string& out, const std::string& err,
                  int32_t& status) {
    // Always false for a program outside a browser.
    return inBrowser(target) && console::exitStatus(console::read(out, err), status);
}

}  // namespace target
