// The program under test and how it is started, for the window tests and the benchmark: the
// Linux program of this build, the Windows program under Wine, the arm64 program under
// qemu-user, the page in Chromium, Firefox ESR or WebKitGTK's MiniBrowser, or the page in
// headless Chromium driven over its DevTools pipe at a phone's or tablet's screen; on a bare
// private X server or on a desktop, at a desktop scale. Everything that differs between them is
// answered here, so that a test is written once for all of them.
//
// A test process runs against the one target that CORVANE_TARGET names, read once: the
// program, then any of a desktop and a scale, joined by "+", as "native", "wine+scale200",
// "native+openbox", "chromium", "webkit", "phone". The benchmark names the targets it
// measures itself.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/xharness/desktop.h"

namespace target {

enum class Program : int32_t { Native, Wine, Qemu, Chromium, Firefox, WebKit, Phone };

struct Target {
    Program program = Program::Native;
    desktop::Kind desktop = desktop::Kind::Bare;
    int32_t scalePercent = 100;  // 100, 150 or 200
};

// Reads a target's name as above; false with a reason for a name it does not know.
bool parse(const std::string& name, Target& target, std::string& error);
std::string name(const Target& target);

// The target CORVANE_TARGET names (unset: the Linux program on a bare server), read on the
// first call. A name it does not know ends the process with one line saying so.
const Target& current();

// What the target's program can be asked to do, and what it does.
struct Abilities {
    bool page;           // it is a page: its frame is a canvas inside the browser's window
    bool ownWindow;      // its window is its own, placed by itself (no desktop, no browser)
    bool closeBox;       // the window manager's close request reaches it
    bool signals;        // SIGINT and SIGTERM reach it
    bool displayFaults;  // a missing or lost X display is its to report (not Wine's)
    bool warps;          // its pointer warp moves the pointer the player sees
    bool sound;          // its tone can be recorded (SDL's disk driver, or the browser's sink)
};
Abilities abilities(const Target& target);

// The height of the private server's screen the target's window needs: a browser's window
// is taller, to hold the whole frame beside the page's heading and buttons.
int32_t screenHeight(const Target& target);

// What a start changes of the target's own program, command line and environment.
struct Options {
    std::vector<std::string> environment;  // the program's own extra entries
    std::vector<std::string> arguments;    // after the program on its command line
    std::string program;       // a file to run in place of the built program (native, Wine)
    std::string address;       // the address to open in place of the built page (browsers)
    std::string winePrefix;    // a Wine prefix in place of the tests' one for the scale
    double deviceRatio = 1.0;  // a phone's device pixels per CSS pixel, fixed at start
    // The X display the program shows on (DISPLAY); none leaves DISPLAY unset.
    std::optional<std::string> display;
    // Files the program's standard output and errors are appended to; "" for none.
    std::string outputFile;
    std::string errorFile;
};

// A started program. For the phone, also this process's ends of the browser's DevTools pipe
// (--remote-debugging-pipe): the browser reads `commands` on its descriptor 3 and writes
// `replies` on its descriptor 4 (devtools::BROWSER_READS and BROWSER_WRITES), both -1 for
// the other programs; devtools::start takes them over.
struct Process {
    pid_t pid = -1;
    int commands = -1;
    int replies = -1;
};

// Starts the target's program, tied to this process's life, its standard input on
// /dev/null; false with one sentence in `error` where it cannot start, naming the make
// command that builds a missing program.
bool launch(const Target& target, const Options& options, Process& process, std::string& error);

// The environment entries in which the target's program finds no sound device, whatever the
// machine has: no driver of the program's (or the browser's) reaches a device.
std::vector<std::string> noSoundDevice(const Target& target);

// Removes what the last launch made (a browser's profile); the program must have ended.
void cleanUp();

// The file that the target runs (the page's WebAssembly in a browser), and what builds it.
std::string programFile(Program program);
const char* buildCommand(Program program);
// The folder of the built page, and the Wine prefix the tests use at a scale.
std::string pageFolder();
std::string winePrefix(int32_t scalePercent);

// The title of the window that shows a program whose caption is `caption`, and the caption
// that `window` shows for the program (a browser's title less the browser's own name);
// whether the window carries the started process's id (a browser's windows belong to its
// own processes).
std::string windowTitle(const Target& target, const std::string& caption);
std::string caption(const Target& target, unsigned long window);
bool windowHasProcessId(const Target& target);

// Where the program's frame of frameWidth x frameHeight pixels sits in its window: the whole
// client area of a window of its own; a page's canvas inside the browser's window, at one
// CSS pixel a frame pixel, waited for until `timeoutMs` as the page draws into it. True with
// its top-left in the window.
bool findFrame(const Target& target, unsigned long window, int32_t frameWidth, int32_t frameHeight,
               int32_t timeoutMs, int32_t& x, int32_t& y);
// The frame at any scale of whole quarters (1 to 4 quarters of a pixel a frame pixel) that
// the program chose itself, in one look at `window`: true with the quarters and its top-left.
// Only a page chooses (from the room the browser's window leaves it); a program in a window
// of its own draws at the desktop's scale, and has no frame found this way.
bool findFrameAtAnyScale(const Target& target, unsigned long window, int32_t frameWidth,
                         int32_t frameHeight, int32_t& quarters, int32_t& x, int32_t& y);
// The device pixels the frame takes in `window`: a window of its own's client area; a page's
// canvas, one CSS pixel a frame pixel.
void frameSize(const Target& target, unsigned long window, int32_t frameWidth, int32_t frameHeight,
               int32_t& width, int32_t& height);
// The middles of the buttons `window` shows beside the frame whose top-left is at (frameX,
// frameY), left to right, relative to that corner: a page's New deal, Replay and End under
// its canvas; none where the window holds the frame alone.
std::vector<std::array<int32_t, 2>> buttons(const Target& target, unsigned long window,
                                            int32_t frameX, int32_t frameY);

// Called once the program's window is found, and after the test gave it the focus.
void windowFound(const Target& target, const std::string& displayName, unsigned long window);
void focusGiven(const Target& target, const std::string& displayName, unsigned long window);

// The program's console, read from what the started process wrote: its standard output and
// error, and its exit status where the process outlives the program (a browser reports the
// page's end); false while it has reported none.
std::string programStdout(const Target& target, const std::string& out, const std::string& err);
std::string programStderr(const Target& target, const std::string& out, const std::string& err);
bool reportedExit(const Target& target, const std::string& out, const std::string& err,
                  int32_t& status);

}  // namespace target
