// The Wayland side of the Linux host. SDL's Wayland driver sizes the window in the
// compositor's logical units, the frame's size, and, for a window that allows high DPI, gives
// it a buffer at the output's scale, drawn through SDL's renderer from the window surface:
// SDL 2.26's surface has the logical size and nearest sampling makes every frame pixel an
// exact block; SDL 2.32 gives the surface the buffer's pixels and the host scales the
// frame into it itself. Pointer positions come in logical units, that is in frame pixels.
#include "screen/host_platform_wayland.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "screen/host_scale.h"

namespace {

void writeError(const char* message, size_t length) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, length);
}

// SDL's Wayland driver ends its wait with SDL_QUIT once the compositor's connection fails
// and cannot be made again; nothing else sends SDL_QUIT here (no signal handlers, no quit
// on the last window's close). The game never reads SDL_QUIT, so the watch ends the
// program there, as the X11 side does when the X display goes away.
int endOnLostDisplay(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT) {
        static constexpr char MESSAGE[] = "corvane: lost the connection to the Wayland display\n";
        writeError(MESSAGE, sizeof MESSAGE - 1);
        _exit(1);
    }
    return 1;
}

}  // namespace

namespace waylandhost {

// WAYLAND_DISPLAY names a socket in XDG_RUNTIME_DIR, unless it is a full path; without that
// folder libwayland prints its complaint and fails.
bool sessionOffered() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    return name != nullptr && *name != '\0' &&
           (name[0] == '/' || (folder != nullptr && folder[0] == '/'));
}

bool active() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "wayland") == 0;
}

// SDL's Wayland driver has no window surface of its own: the surface is a texture its
// renderer draws, which needs the texture framebuffer the host turns off elsewhere. The
// renderer stretches that texture over a buffer a whole multiple larger, which nearest
// sampling keeps as exact blocks.
void watchDisplay() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "nearest", SDL_HINT_OVERRIDE);
    SDL_AddEventWatch(endOnLostDisplay, nullptr);
}

// SDL 2.26 gives the window a surface of its logical size, which its renderer stretches by the
// output's whole scale; SDL 2.32 gives it one of the buffer's pixels. There the host scales
// the frame into the surface itself, by the quarter steps it takes on X11 and Windows.
int32_t scaleQuarters(SDL_Window* window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || width <= 0) {
        return scale::QUARTERS_100;
    }
    const int32_t quarters = (2 * scale::QUARTERS_100 * surface->w + width) / (2 * width);
    return std::clamp(quarters, scale::MIN_QUARTERS, scale::MAX_QUARTERS);
}

// SDL's Wayland driver sizes windows in the compositor's logical units: high DPI gives the
// window a buffer at the output's pixels, and its surface is drawn through SDL's renderer,
// on OpenGL from the start rather than a window made again when the renderer starts.
Uint32 windowFlags() {
    return SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL;
}

// SDL 2.26's Wayland driver tells the compositor a fixed size only on a later change, and a
// tiling compositor (sway) then tiles the window larger than the frame. Said before the
// first frame maps it, the size makes such a compositor float the window at its size.
void windowShown(SDL_Window* window, int32_t width, int32_t height) {
    SDL_SetWindowMinimumSize(window, width, height);
    SDL_SetWindowMaximumSize(window, width, height);
}

}  // namespace waylandhost
