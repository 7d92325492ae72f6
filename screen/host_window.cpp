// The window of the SDL2 host and where the frame reaches the screen: the game's 8-bit frame
// is copied into an SDL surface with the palette and blitted onto the window's surface. On
// a scaled desktop the window is as large as the desktop expects, and the changed rectangle
// is scaled into the window's surface (screen/host_scale.h).
#include <algorithm>
#include <array>
#include <vector>

#include "screen/host.h"
#include "screen/host_platform.h"
#include "screen/host_scale.h"
#include "screen/host_sdl.h"
#ifdef __EMSCRIPTEN__
#include "screen/host_touch_web.h"
#endif

namespace sdlhost {

SDL_Window* window = nullptr;
SDL_Surface* frameSurface = nullptr;
int32_t windowWidth = 0;
int32_t windowHeight = 0;
int32_t scaleQuarters = scale::QUARTERS_100;
int32_t deviceWidth = 0;
int32_t deviceHeight = 0;

}  // namespace sdlhost

namespace {

using sdlhost::window;

// The palette's colours, for the scaled copy.
uint8_t shownPalette[256][3];
// A 32-bit copy of the window, for a window surface whose pixels are not 32-bit with 8-bit
// channels: the scaled copy goes there first.
SDL_Surface* packedSurface = nullptr;
// Kept between presents: the frame rectangles that changed, as scale::copyChanges gives
// them and as SDL rectangles, and the device rectangles that show them.
std::vector<scale::Rect> changes;
std::vector<SDL_Rect> changed;
std::vector<SDL_Rect> devices;

bool holdsPacked(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
           format->Bloss == 0;
}

// Scales the frame rectangles into the window surface and shows them, in one update.
void presentScaled(SDL_Surface* target, const SDL_Rect* rects, int32_t count) {
    const int32_t quarters = sdlhost::scaleQuarters;
    devices.clear();
    for (int32_t i = 0; i < count; ++i) {
        const SDL_Rect& rect = rects[i];
        SDL_Rect device{};
        int32_t end = 0;
        scale::deviceSpan(rect.x, rect.x + rect.w - 1, quarters,
                          std::min(sdlhost::deviceWidth, target->w), device.x, end);
        device.w = end - device.x;
        scale::deviceSpan(rect.y, rect.y + rect.h - 1, quarters,
                          std::min(sdlhost::deviceHeight, target->h), device.y, end);
        device.h = end - device.y;
        if (device.w > 0 && device.h > 0) {
            devices.push_back(device);
        }
    }
    if (devices.empty()) {
        return;
    }
    SDL_Surface* into = target;
    if (!holdsPacked(target->format)) {
        if (packedSurface == nullptr || packedSurface->w != target->w ||
            packedSurface->h != target->h) {
            SDL_FreeSurface(packedSurface);
            packedSurface =
                SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
            if (packedSurface == nullptr) {
                return;
            }
        }
        into = packedSurface;
    }
    if (SDL_MUSTLOCK(into) && SDL_LockSurface(into) != 0) {
        return;
    }
    const scale::Frame frame = {static_cast<const uint8_t*>(sdlhost::frameSurface->pixels),
                                sdlhost::frameSurface->pitch, sdlhost::windowWidth,
                                sdlhost::windowHeight, shownPalette};
    const scale::Packing packing = {into->format->Rshift, into->format->Gshift,
                                    into->format->Bshift};
    for (const SDL_Rect& device : devices) {
        scale::paint(frame, quarters, packing, device.x, device.y, device.w, device.h,
                     static_cast<uint8_t*>(into->pixels), into->pitch);
    }
    if (SDL_MUSTLOCK(into)) {
        SDL_UnlockSurface(into);
    }
    if (into != target) {
        for (SDL_Rect& device : devices) {
            SDL_Rect targetRect = device;
            SDL_BlitSurface(into, &device, target, &targetRect);
        }
    }
#ifdef __EMSCRIPTEN__
    platform::showSurfaceRects(target, devices.data(), static_cast<int32_t>(devices.size()));
#else
    SDL_UpdateWindowSurfaceRects(window, devices.data(), static_cast<int>(devices.size()));
#endif
}

// Takes the desktop's scale where the window is; true when it differs from the one shown.
bool takeScale() {
    const int32_t quarters = platform::displayScaleQuarters(window);
    if (quarters == sdlhost::scaleQuarters) {
        return false;
    }
    sdlhost::scaleQuarters = quarters;
    sdlhost::deviceWidth = scale::deviceLength(sdlhost::windowWidth, quarters);
    sdlhost::deviceHeight = scale::deviceLength(sdlhost::windowHeight, quarters);
    platform::resizeWindow(window, sdlhost::deviceWidth, sdlhost::deviceHeight);
    return true;
}

}  // namespace

namespace sdlhost {

SDL_Rect wholeWindow() {
    return {0, 0, windowWidth, windowHeight};
}

void present(SDL_Rect rect) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return;
    }
    if (scaleQuarters != scale::QUARTERS_100) {
        presentScaled(target, &rect, 1);
        return;
    }
    SDL_Rect targetRect = rect;
    SDL_BlitSurface(frameSurface, &rect, target, &targetRect);
#ifdef __EMSCRIPTEN__
    platform::showSurfaceRects(target, &rect, 1);
#else
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
#endif
}

void followScale() {
    if (window != nullptr) {
        takeScale();
    }
}

}  // namespace sdlhost

namespace {

constexpr int32_t FOCUS_WAIT_MS = 2000;  // SDL applies the focus ~200 ms after mapping
constexpr int32_t FOCUS_POLL_MS = 5;

void discardLog(void*, int, SDL_LogPriority, const char*) {}

bool waitForKeyboardFocus() {
    const int64_t deadline = host::monotonicMs() + FOCUS_WAIT_MS;
    while (host::monotonicMs() < deadline) {
        SDL_PumpEvents();
        if (SDL_GetKeyboardFocus() == window) {
            return true;
        }
        SDL_Delay(FOCUS_POLL_MS);
    }
    return false;
}

}  // namespace

namespace host {

bool openWindow(const std::string& caption, int32_t width, int32_t height,
                const uint8_t (*palette)[3], std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The press that activates the window is not the game's: while another application is
    // active the pointer reads as outside, and a button already down when the window
    // becomes active counts only after a new press. SDL on Windows drops that press with
    // this hint off; on X11 the window reads as inactive until after it, with the same end.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "0");
    platform::setHints();
    SDL_LogSetOutputFunction(discardLog, nullptr);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = platform::videoUnavailable();
        return false;
    }
    platform::watchDisplay();
    // Hidden until it has the size of the desktop's scale, so that it maps once, centred.
    window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_HIDDEN | platform::windowFlags());
    if (window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    sdlhost::frameSurface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 8, SDL_PIXELFORMAT_INDEX8);
    if (sdlhost::frameSurface == nullptr) {
        error = SDL_GetError();
        return false;
    }
    std::array<SDL_Color, 256> colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        colours[i] = {palette[i][0], palette[i][1], palette[i][2], 255};
        std::copy(palette[i], palette[i] + 3, shownPalette[i]);
    }
    if (SDL_SetPaletteColors(sdlhost::frameSurface->format->palette, colours.data(), 0, 256) != 0 ||
        SDL_SetSurfaceBlendMode(sdlhost::frameSurface, SDL_BLENDMODE_NONE) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_FillRect(sdlhost::frameSurface, nullptr, 0);
    sdlhost::windowWidth = width;
    sdlhost::windowHeight = height;
    sdlhost::deviceWidth = width;
    sdlhost::deviceHeight = height;
    if (takeScale()) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowWindow(window);
    platform::windowShown(window, sdlhost::windowWidth, sdlhost::windowHeight);
    if (SDL_GetWindowSurface(window) == nullptr) {
        error = SDL_GetError();
        return false;
    }
    sdlhost::present(sdlhost::wholeWindow());
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    waitForKeyboardFocus();
    return true;
}

void showFrame(const uint8_t* pixels, int32_t width, int32_t height, int32_t x1, int32_t y1,
               int32_t x2, int32_t y2, [[maybe_unused]] const TapTargets& taps) {
    if (window == nullptr || width != sdlhost::windowWidth || height != sdlhost::windowHeight) {
        return;
    }
#ifdef __EMSCRIPTEN__
    touch::showTargets(taps);
#endif
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x1 > x2 || y1 > y2) {
        return;
    }
    if (sdlhost::scaleQuarters != scale::QUARTERS_100) {
        // A hover changes the outline rings of two groups' tiles and a line of text: scaled,
        // any rectangle spanning them would cost many times the pixels that changed.
        scale::copyChanges(pixels, width, static_cast<uint8_t*>(sdlhost::frameSurface->pixels),
                           sdlhost::frameSurface->pitch, x1, y1, x2, y2, changes);
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        if (shown == nullptr || changes.empty()) {
            return;
        }
        changed.clear();
        for (const scale::Rect& rect : changes) {
            changed.push_back({rect.x, rect.y, rect.width, rect.height});
        }
        // Where the changes fill most of the rectangle around them (a new deal, the panel),
        // one rectangle costs less than many and shows at once.
        SDL_Rect around = changed.front();
        int64_t area = 0;
        for (const SDL_Rect& rect : changed) {
            SDL_UnionRect(&around, &rect, &around);
            area += int64_t{rect.w} * rect.h;
        }
        if (2 * area > int64_t{around.w} * around.h) {
            presentScaled(shown, &around, 1);
        } else {
            presentScaled(shown, changed.data(), static_cast<int32_t>(changed.size()));
        }
        return;
    }
    auto* target = static_cast<uint8_t*>(sdlhost::frameSurface->pixels);
    const auto rowBytes = static_cast<size_t>(x2 - x1 + 1);
    const auto pitch = static_cast<size_t>(sdlhost::frameSurface->pitch);
    for (int32_t y = y1; y <= y2; ++y) {
        const uint8_t* from =
            pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x1);
        uint8_t* to = target + static_cast<size_t>(y) * pitch + static_cast<size_t>(x1);
        std::copy(from, from + rowBytes, to);
    }
    sdlhost::present({x1, y1, x2 - x1 + 1, y2 - y1 + 1});
}

}  // namespace host
