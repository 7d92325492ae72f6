#include "tools/xharness/xserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "tools/xharness/subprocess.h"
#include "tools/xharness/timing.h"

namespace xserver {
namespace {

constexpr int32_t SERVER_START_MS = 10000;
constexpr int32_t SERVER_STOP_MS = 2000;
constexpr int32_t READ_POLL_MS = 50;
constexpr int32_t NESTED_POINTER_MS = 1000;
constexpr int32_t NESTED_POINTER_POLL_MS = 2;
constexpr unsigned int PROBE_SIZE = 64;
constexpr int32_t PROBE_REMAP_MS = 500;  // a map request the manager dropped is made again

pid_t serverPid = -1;
Display* display = nullptr;  // the private server: input goes here
std::string serverName;
// A nested X server whose screen the private one shows at the same coordinates (XWayland
// under a compositor drawn into the private server); windows are looked for there.
Display* nested = nullptr;

Display* windowDisplay() {
    return nested != nullptr ? nested : display;
}

Image grabFrom(Display* from, Window window, int32_t x, int32_t y, int32_t width, int32_t height);

// A window may be unmapped or gone by the time it is asked about; such errors must not end
// this process, which is Xlib's default.
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool readPropertyOn(Display* on, Window window, Atom property, Atom type,
                    std::vector<unsigned char>& value, int& format) {
    Atom actualType = None;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(on, window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return false;
    }
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    value.assign(data, data + count * unit);
    XFree(data);
    return actualType != None;
}

bool readProperty(Window window, Atom property, Atom type, std::vector<unsigned char>& value,
                  int& format) {
    return readPropertyOn(windowDisplay(), window, property, type, value, format);
}

bool viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(windowDisplay(), window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Whether the window is the program's: its process id, or else its title.
bool names(Window window, pid_t pid, const char* title) {
    std::vector<unsigned char> value;
    int format = 0;
    const Atom pidAtom = XInternAtom(windowDisplay(), "_NET_WM_PID", False);
    if (readProperty(window, pidAtom, XA_CARDINAL, value, format) && format == 32 &&
        value.size() == sizeof(long)) {
        long owner = 0;
        std::memcpy(&owner, value.data(), sizeof owner);
        if (owner == pid) {
            return true;
        }
    }
    if (title == nullptr) {
        return false;
    }
    const Atom netName = XInternAtom(windowDisplay(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(windowDisplay(), "UTF8_STRING", False);
    if (readProperty(window, netName, utf8, value, format) &&
        std::string(value.begin(), value.end()) == title) {
        return true;
    }
    return windowName(window) == title;
}

// What a search of a subtree found: the program's window as shown, and whether a window of
// the program is in it at all, shown or not.
struct Search {
    Window shown = 0;
    bool named = false;
};

// Depth first, children before their parent: a window manager's frame may carry the
// client's title too (mutter 48 names its frames so), and the client inside is the one shown.
// A frame is never taken for the client, also while the client in it is not mapped yet.
Search searchTree(Window top, pid_t pid, const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(windowDisplay(), top, &root, &parent, &children, &count) == 0) {
        return {};
    }
    Search result;
    for (unsigned int i = 0; i < count && result.shown == 0; ++i) {
        const Search child = searchTree(children[i], pid, title);
        result.shown = child.shown;
        result.named = result.named || child.named;
    }
    if (children != nullptr) {
        XFree(children);
    }
    if (result.shown == 0 && names(top, pid, title)) {
        if (!result.named && viewable(top)) {
            result.shown = top;
        }
        result.named = true;
    }
    return result;
}

}  // namespace

uint32_t pixel(const Image& image, int32_t x, int32_t y) {
    return image
        .rgb[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

bool start(std::string& error, int32_t percent, int32_t height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return false;
    }
    const std::string screen = std::to_string(SCREEN_WIDTH * percent / 100) + "x" +
                               std::to_string(height * percent / 100) + "x24";
    serverPid = subprocess::spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        subprocess::environmentWith(nullptr), -1, -1, -1, fds[1]);
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    const int64_t deadline = timing::nowMs() + SERVER_START_MS;
    while (number.find('\n') == std::string::npos && timing::nowMs() < deadline) {
        pollfd ready = {fds[0], POLLIN, 0};
        if (poll(&ready, 1, READ_POLL_MS) > 0) {
            char buffer[16];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fds[0]);
    if (serverPid < 0 || number.find('\n') == std::string::npos) {
        error = "Xvfb did not start";
        return false;
    }
    number.resize(number.find('\n'));
    number.insert(number.begin(), ':');  // g++ 12 warns falsely on ":" + string
    serverName = std::move(number);
    display = XOpenDisplay(serverName.c_str());
    if (display == nullptr) {
        error = "cannot open " + serverName;
        return false;
    }
    XSetErrorHandler(ignoreXError);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        error = "no XTest on " + serverName;
        return false;
    }
    if (percent != 100) {
        const std::string resources = "Xft.dpi:\t" + std::to_string(96 * percent / 100) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(display, False);
    }
    return true;
}

void stop() {
    detachNested();
    if (display != nullptr) {
        XCloseDisplay(display);
        display = nullptr;
    }
    if (serverPid > 0) {
        subprocess::killAndReap(serverPid, SIGTERM, SERVER_STOP_MS);
        serverPid = -1;
    }
}

bool attachNested(const std::string& name) {
    detachNested();
    nested = XOpenDisplay(name.c_str());
    return nested != nullptr;
}

void detachNested() {
    if (nested != nullptr) {
        XCloseDisplay(nested);
        nested = nullptr;
    }
}

bool connected() {
    return display != nullptr;
}

std::string displayName() {
    return serverName;
}

// By the process id where a window has it: mutter 48 draws a frame's decorations in a window
// of their own, beside the client in the frame and with its title, which the title alone
// would find while the client is not mapped yet. By the title where no window has the id.
WindowId findWindow(pid_t pid, const char* title) {
    const Window root = DefaultRootWindow(windowDisplay());
    if (pid > 0) {
        const Search byProcess = searchTree(root, pid, nullptr);
        if (byProcess.named) {
            return byProcess.shown;
        }
    }
    return searchTree(root, -1, title).shown;
}

WindowId windowManagerCheck() {
    Display* on = windowDisplay();
    const Atom check = XInternAtom(on, "_NET_SUPPORTING_WM_CHECK", False);
    std::vector<unsigned char> value;
    int format = 0;
    if (!readPropertyOn(on, DefaultRootWindow(on), check, XA_WINDOW, value, format) ||
        format != 32 || value.size() != sizeof(long)) {
        return 0;
    }
    long window = 0;
    std::memcpy(&window, value.data(), sizeof window);
    // A manager that has ended may leave its property behind: the window must still be there.
    std::vector<unsigned char> own;
    if (!readPropertyOn(on, static_cast<Window>(window), check, XA_WINDOW, own, format)) {
        return 0;
    }
    return static_cast<WindowId>(window);
}

bool managerFramesWindows(int32_t timeoutMs) {
    Display* on = windowDisplay();
    const Window root = DefaultRootWindow(on);
    const Window probe = XCreateSimpleWindow(on, root, 0, 0, PROBE_SIZE, PROBE_SIZE, 0, 0,
                                             WhitePixel(on, DefaultScreen(on)));
    if (probe == 0) {
        return false;
    }
    const int64_t deadline = timing::nowMs() + timeoutMs;
    int64_t mappedAt = 0;
    bool framed = false;
    while (!framed && timing::nowMs() < deadline) {
        if (timing::nowMs() - mappedAt >= PROBE_REMAP_MS) {
            XMapWindow(on, probe);
            XSync(on, False);
            mappedAt = timing::nowMs();
        }
        timing::sleepMs(READ_POLL_MS);
        Window rootOfTree = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(on, probe, &rootOfTree, &parent, &children, &count) != 0) {
            framed = parent != root;
            if (children != nullptr) {
                XFree(children);
            }
        }
    }
    XDestroyWindow(on, probe);
    XSync(on, False);
    return framed;
}

std::string windowName(WindowId window) {
    char* name = nullptr;
    if (window == 0 || XFetchName(windowDisplay(), window, &name) == 0 || name == nullptr) {
        return "";
    }
    std::string text = name;
    XFree(name);
    return text;
}

std::string windowTitle(WindowId window) {
    std::vector<unsigned char> value;
    int format = 0;
    const Atom netName = XInternAtom(windowDisplay(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(windowDisplay(), "UTF8_STRING", False);
    if (window != 0 && readProperty(window, netName, utf8, value, format)) {
        return std::string(value.begin(), value.end());
    }
    return windowName(window);
}

void clientSize(WindowId window, int32_t& width, int32_t& height) {
    XWindowAttributes attributes;
    width = 0;
    height = 0;
    if (XGetWindowAttributes(windowDisplay(), window, &attributes) != 0) {
        width = attributes.width;
        height = attributes.height;
    }
}

bool sizeHints(WindowId window, int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth,
               int32_t& maxHeight) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(windowDisplay(), window, &hints, &supplied) == 0 ||
        (hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize)) {
        return false;
    }
    minWidth = hints.min_width;
    minHeight = hints.min_height;
    maxWidth = hints.max_width;
    maxHeight = hints.max_height;
    return true;
}

void clientOrigin(WindowId window, int32_t& x, int32_t& y) {
    Window child = 0;
    x = 0;
    y = 0;
    XTranslateCoordinates(windowDisplay(), window, DefaultRootWindow(windowDisplay()), 0, 0, &x, &y,
                          &child);
}

bool pointerPosition(WindowId window, int32_t& x, int32_t& y) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(windowDisplay(), window, &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask)) {
        return false;
    }
    x = windowX;
    y = windowY;
    return true;
}

Image grab(WindowId window, int32_t x, int32_t y, int32_t width, int32_t height) {
    return grabFrom(windowDisplay(), window, x, y, width, height);
}

Image grabScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
    return grabFrom(display, DefaultRootWindow(display), x, y, width, height);
}

namespace {

Image grabFrom(Display* from, Window window, int32_t x, int32_t y, int32_t width, int32_t height) {
    Image image;
    if (width <= 0 || height <= 0) {
        return image;
    }
    XImage* shot = XGetImage(from, window, x, y, static_cast<unsigned int>(width),
                             static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (shot == nullptr) {
        return image;
    }
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    const int redShift = shiftOf(shot->red_mask);
    const int greenShift = shiftOf(shot->green_mask);
    const int blueShift = shiftOf(shot->blue_mask);
    // Xvfb's 24-bit screens hold 32-bit pixels in host order: read them straight, which
    // keeps a tight polling loop cheap.
    const bool direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst;
    size_t at = 0;
    for (int32_t row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(
            shot->data + static_cast<ptrdiff_t>(row) * shot->bytes_per_line);
        for (int32_t column = 0; column < width; ++column) {
            const unsigned long value = direct ? line[column] : XGetPixel(shot, column, row);
            const auto r = static_cast<uint32_t>((value & shot->red_mask) >> redShift);
            const auto g = static_cast<uint32_t>((value & shot->green_mask) >> greenShift);
            const auto b = static_cast<uint32_t>((value & shot->blue_mask) >> blueShift);
            image.rgb[at++] = (r << 16) | (g << 8) | b;
        }
    }
    XDestroyImage(shot);
    return image;
}

}  // namespace

void movePointer(WindowId window, int32_t x, int32_t y) {
    int32_t left = 0;
    int32_t top = 0;
    clientOrigin(window, left, top);
    movePointerOnScreen(left + x, top + y);
    // Under a compositor the nested server hears of the motion only once the compositor has
    // passed it on (under weston 14 a read made at once gave the old place): wait for it
    // there, so that what is read or done next goes by the new place. Outside the window the
    // nested server is not told of the pointer at all.
    XWindowAttributes attributes;
    if (nested == nullptr ||
        XGetWindowAttributes(nested, static_cast<Window>(window), &attributes) == 0 || x < 0 ||
        y < 0 || x >= attributes.width || y >= attributes.height) {
        return;
    }
    const int64_t deadline = timing::nowMs() + NESTED_POINTER_MS;
    int32_t atX = -1;
    int32_t atY = -1;
    while ((!pointerPosition(window, atX, atY) || atX != x || atY != y) &&
           timing::nowMs() < deadline) {
        timing::sleepMs(NESTED_POINTER_POLL_MS);
    }
}

void movePointerOnScreen(int32_t x, int32_t y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XFlush(display);
}

void button(uint32_t number, bool down) {
    XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
    XFlush(display);
}

void key(const char* keysymName, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XStringToKeysym(keysymName)),
                      down ? True : False, CurrentTime);
    XFlush(display);
}

void requestClose(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(windowDisplay(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(windowDisplay(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(windowDisplay(), window, False, NoEventMask, &event);
    XFlush(windowDisplay());
}

WindowId openWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    const Window window =
        XCreateSimpleWindow(windowDisplay(), DefaultRootWindow(windowDisplay()), x, y,
                            static_cast<unsigned int>(width), static_cast<unsigned int>(height), 0,
                            0, WhitePixel(windowDisplay(), DefaultScreen(windowDisplay())));
    if (window == 0) {
        return 0;
    }
    XSelectInput(windowDisplay(), window, StructureNotifyMask);
    XMapWindow(windowDisplay(), window);
    XEvent event;
    do {
        XNextEvent(windowDisplay(), &event);
    } while (event.type != MapNotify);
    return window;
}

void focus(WindowId window) {
    XSetInputFocus(windowDisplay(), window, RevertToParent, CurrentTime);
    XFlush(windowDisplay());
}

void focusPointerRoot() {
    XSetInputFocus(windowDisplay(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(windowDisplay());
}

void sync() {
    XSync(display, False);
    if (nested != nullptr) {
        XSync(nested, False);
    }
}

}  // namespace xserver
