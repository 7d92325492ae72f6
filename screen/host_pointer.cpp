// The pointer of the SDL2 host: where it is, relative to the window, and the warp. On a
// scaled desktop SDL reports device pixels: every device pixel of a frame pixel's block
// counts as that frame pixel, and a warp lands in the middle of the block.
#include "screen/host_platform.h"
#include "screen/host_scale.h"
#include "screen/host_sdl.h"
#ifdef __EMSCRIPTEN__
#include "screen/host_touch_web.h"
#endif

namespace {

using sdlhost::window;

// SDL's pointer state is stale after a warp until the next motion event arrives. The warp's
// target is kept in frame pixels.
bool warpPending = false;
int32_t warpX = 0;
int32_t warpY = 0;

// Where SDL reports the pointer in the window's logical units rather than in the pixels of
// its surface (Wayland), the pointer is on the surface's pixel under the middle of its unit.
void toDevicePixels(int32_t& x, int32_t& y) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr && width > 0 && height > 0 &&
        (width != surface->w || height != surface->h)) {
        x = static_cast<int32_t>((2 * int64_t{x} + 1) * surface->w / (2 * width));
        y = static_cast<int32_t>((2 * int64_t{y} + 1) * surface->h / (2 * height));
    }
}

}  // namespace

namespace sdlhost {

void motionSeen() {
    warpPending = false;
#ifdef __EMSCRIPTEN__
    touch::mouseMoved();
#endif
}

}  // namespace sdlhost

namespace host {

PointerPlace pointerPlace(int32_t& x, int32_t& y) {
    if (window == nullptr) {
        return PointerPlace::Outside;
    }
#ifdef __EMSCRIPTEN__
    if (touch::pointerPlace(x, y)) {
        return PointerPlace::Inside;
    }
#endif
    int32_t atX = 0;
    int32_t atY = 0;
    if (warpPending) {
        atX = warpX;
        atY = warpY;
    } else {
        if (SDL_GetMouseFocus() != window) {
            return PointerPlace::Outside;
        }
        SDL_GetMouseState(&atX, &atY);
        if (sdlhost::scaleQuarters != scale::QUARTERS_100) {
            toDevicePixels(atX, atY);
            if (atX < 0 || atY < 0 || atX >= sdlhost::deviceWidth || atY >= sdlhost::deviceHeight) {
                return PointerPlace::Outside;
            }
            atX = scale::frameCoordinate(atX, sdlhost::scaleQuarters);
            atY = scale::frameCoordinate(atY, sdlhost::scaleQuarters);
        }
    }
    if (atX < 0 || atY < 0 || atX >= sdlhost::windowWidth || atY >= sdlhost::windowHeight) {
        return PointerPlace::Outside;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0 &&
        !platform::keysFollowPointer(window)) {
        return PointerPlace::Inactive;
    }
    x = atX;
    y = atY;
    return PointerPlace::Inside;
}

// Where the window system ignores warps, the game acts on the pointer the player sees.
void warpPointer(int32_t x, int32_t y) {
    if (window == nullptr || platform::warpsIgnored(window)) {
        return;
    }
    // The first motion event after this is then the warp's own or a later real one.
    sdlhost::dropQueuedMotion();
    if (sdlhost::scaleQuarters == scale::QUARTERS_100) {
        SDL_WarpMouseInWindow(window, x, y);
    } else {
        SDL_WarpMouseInWindow(window, scale::deviceCoordinate(x, sdlhost::scaleQuarters),
                              scale::deviceCoordinate(y, sdlhost::scaleQuarters));
    }
    warpPending = true;
    warpX = x;
    warpY = y;
}

}  // namespace host
