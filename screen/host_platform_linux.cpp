// The Linux side of the SDL2 host: a native Wayland client where the session offers
// Wayland (host_platform_wayland.cpp), X11 otherwise or where that connection fails;
// alsa-lib kept quiet, an X display that goes away or fails a request ends the program with
// one line, and the process ends with _exit. Xlib is asked only while SDL runs on X11.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "screen/host_platform.h"
#include "screen/host_platform_wayland.h"
#include "screen/host_scale.h"
#include "screen/x11_library.h"

namespace {

void discardAlsaError(const char*, int, const char*, int, const char*, ...) {}

void writeError(const char* message, int length) {
    if (length > 0) {
        [[maybe_unused]] const ssize_t written =
            write(STDERR_FILENO, message, static_cast<size_t>(length));
    }
}

[[noreturn]] int endOnLostDisplay(Display*) {
    static constexpr char MESSAGE[] = "corvane: lost the connection to the X display\n";
    writeError(MESSAGE, static_cast<int>(sizeof MESSAGE - 1));
    _exit(1);
}

// A compositor that ends takes its X server (XWayland) with it, and that server may destroy
// the game's window before it drops the connection: the game's next request on the window
// fails with an error instead of the connection being lost. Either way the display is gone.
[[noreturn]] int endOnXError(Display*, XErrorEvent* error) {
    char message[96];
    writeError(message, std::snprintf(message, sizeof message,
                                      "corvane: the X display failed a request (error %d)\n",
                                      error != nullptr ? error->error_code : 0));
    _exit(1);
}

Display* displayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        return info.info.x11.display;
    }
    return nullptr;
}

bool isFocusChange(const SDL_Event& event) {
    const SDL_SysWMmsg* message = event.syswm.msg;
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const int type = message->msg.x11.event.type;
    return type == FocusIn || type == FocusOut;
}

}  // namespace

namespace platform {

// Wayland first where the session names a Wayland display, X11 (XWayland there) where that
// connection fails; never another of SDL's drivers: without any display SDL would otherwise
// fall back to an invisible offscreen window that waits forever.
void setHints() {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            waylandhost::sessionOffered() ? "wayland,x11" : "x11",
                            SDL_HINT_OVERRIDE);
}

// An open ALSA or PulseAudio device plays what it is given.
bool toneHeldBack() {
    return false;
}

// SDL's device buffer is the last the program knows of; the system plays what it has.
int32_t outputLatencyMs() {
    return 0;
}

const char* videoUnavailable() {
    // SDL's own message here names its clean-up, not the cause.
    return waylandhost::sessionOffered() ? "cannot open the Wayland display or the X display"
                                         : "cannot open the X display";
}

// The X events come to the wait as they arrive (see waitEvent).
//
// Xlib answers a lost display with exit(), which runs the exit-time handlers of a program
// that never tears SDL down (the sanitizer build's leak check aborts on SDL's libraries
// there), and a failed request with several lines and exit(). End with _exit instead, as
// endProcess does, after one line saying why.
void watchDisplay() {
    if (waylandhost::active()) {
        waylandhost::watchDisplay();
        return;
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
    using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
    if (auto set = reinterpret_cast<SetErrorHandler>(x11library::function("XSetErrorHandler"))) {
        set(endOnXError);
    }
    if (auto set =
            reinterpret_cast<SetIOErrorHandler>(x11library::function("XSetIOErrorHandler"))) {
        set(endOnLostDisplay);
    }
}

Uint32 windowFlags() {
    return waylandhost::active() ? waylandhost::windowFlags() : 0;
}

void windowShown(SDL_Window* window, int32_t width, int32_t height) {
    if (waylandhost::active()) {
        waylandhost::windowShown(window, width, height);
    }
}

// An X window is sized in device pixels; a Wayland window keeps the frame's size in the
// compositor's logical units, whatever the output's scale.
void resizeWindow(SDL_Window* window, int32_t width, int32_t height) {
    if (!waylandhost::active()) {
        SDL_SetWindowSize(window, width, height);
    }
}

// X desktops announce their scale to X clients as the resource Xft.dpi (GNOME, KDE and Xfce
// set it when the player picks a scale); Xlib reads the resources when the display opens,
// which is just before the window does. Under XWayland the same resource is read. A native
// Wayland window is shown at the output's scale by SDL's renderer (host_platform_wayland.cpp).
int32_t displayScaleQuarters(SDL_Window* window) {
    if (waylandhost::active()) {
        return waylandhost::scaleQuarters(window);
    }
    using ResourceString = char* (*)(Display*);
    const auto resources =
        reinterpret_cast<ResourceString>(x11library::function("XResourceManagerString"));
    Display* display = displayOf(window);
    if (resources == nullptr || display == nullptr) {
        return scale::QUARTERS_100;
    }
    const char* text = resources(display);
    return scale::quartersOfDpi(text != nullptr ? scale::resourceDpi(text) : 0);
}

// On X11 SDL's wait blocks on the display connection and wakes at once on input. A focus
// that moves to PointerRoot, as when a window manager ends, reaches the game's window as an
// X FocusIn that SDL turns into no event of its own: the X events come as SDL's raw window
// system events (watchDisplay asks for them), and a focus change among them ends the wait.
// The others carry nothing for the game, and the wait goes on.
bool waitEvent(SDL_Event& event, int32_t ms) {
    const Uint64 start = SDL_GetTicks64();
    int32_t left = ms;
    for (;;) {
        if (SDL_WaitEventTimeout(&event, left) == 0) {
            return false;
        }
        if (event.type != SDL_SYSWMEVENT || isFocusChange(event)) {
            return true;
        }
        if (ms >= 0) {
            const auto waited =
                static_cast<int32_t>(std::min<Uint64>(SDL_GetTicks64() - start, INT32_MAX));
            if (waited >= ms) {
                return false;
            }
            left = ms - waited;
        }
    }
}

// With the X focus on PointerRoot, as when a window manager ends or is replaced, keys go to
// the window under the pointer: the game's window is then the active one, though SDL says
// otherwise. Asked only while SDL says so, which costs nothing in play.
bool keysFollowPointer(SDL_Window* window) {
    if (waylandhost::active()) {
        return false;
    }
    using GetInputFocus = int (*)(Display*, Window*, int*);
    static const auto getFocus =
        reinterpret_cast<GetInputFocus>(x11library::function("XGetInputFocus"));
    Display* display = displayOf(window);
    if (getFocus == nullptr || display == nullptr) {
        return false;
    }
    Window focus = None;
    int revert = 0;
    getFocus(display, &focus, &revert);
    return focus == PointerRoot;
}

// A Wayland client cannot move the pointer at all. XWayland does not move the pointer the player
// sees on a warp, yet reports the warp's target as the pointer's position, with a motion event to
// it, until the compositor next sends real motion. XWayland 22 names each output it offers
// "XWAYLAND<n>" (SDL names each display after its output); later versions take the compositor's
// output names and instead offer an X extension named "XWAYLAND".
bool warpsIgnored(SDL_Window* window) {
    if (waylandhost::active()) {
        return true;
    }
    const char* name = SDL_GetDisplayName(std::max(SDL_GetWindowDisplayIndex(window), 0));
    if (name != nullptr && std::string_view(name).starts_with("XWAYLAND")) {
        return true;
    }
    using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
    static const auto queryExtension =
        reinterpret_cast<QueryExtension>(x11library::function("XQueryExtension"));
    Display* display = displayOf(window);
    int opcode = 0;
    int event = 0;
    int error = 0;
    return queryExtension != nullptr && display != nullptr &&
           queryExtension(display, "XWAYLAND", &opcode, &event, &error) == True;
}

// alsa-lib prints its errors straight to stderr unless given a handler; it is one shared
// library, so the handler set here also covers SDL's own use of it.
void quietAudioLibraries() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) {
        return;
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(discardAlsaError);
    }
}

// The name the program was started as, not the resolved file behind /proc/self/exe.
std::string programPath() {
    return program_invocation_name;
}

void endProcess(int32_t status) {
    _exit(status);
}

}  // namespace platform
