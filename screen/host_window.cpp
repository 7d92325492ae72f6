// The window of the SDL2 host and where the frame reaches the screen: the game's 8-bit frame
// is copied into an SDL surface with the palette and blitted onto the window's surface.
#include <algorithm>
#include <array>

#include "screen/host.h"
#include "screen/host_platform.h"
#include "screen/host_sdl.h"

namespace sdlhost {

SDL_Window* window = nullptr;
SDL_Surface* frameSurface = nullptr;
int32_t windowWidth = 0;
int32_t windowHeight = 0;

SDL_Rect wholeWindow() {
    return {0, 0, windowWidth, windowHeight};
}

void present(SDL_Rect rect) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return;
    }
    SDL_Rect targetRect = rect;
    SDL_BlitSurface(frameSurface, &rect, target, &targetRect);
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
}

}  // namespace sdlhost

namespace {

using sdlhost::window;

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
    window = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              width, height, SDL_WINDOW_SHOWN);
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
    }
    if (SDL_SetPaletteColors(sdlhost::frameSurface->format->palette, colours.data(), 0, 256) != 0 ||
        SDL_SetSurfaceBlendMode(sdlhost::frameSurface, SDL_BLENDMODE_NONE) != 0) {
        error = SDL_GetError();
        return false;
    }
    SDL_FillRect(sdlhost::frameSurface, nullptr, 0);
    sdlhost::windowWidth = width;
    sdlhost::windowHeight = height;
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
               int32_t x2, int32_t y2) {
    if (window == nullptr || width != sdlhost::windowWidth || height != sdlhost::windowHeight) {
        return;
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width - 1);
    y2 = std::min(y2, height - 1);
    if (x1 > x2 || y1 > y2) {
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
