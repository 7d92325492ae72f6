// The browser side of the SDL2 host: SDL's Emscripten drivers, an idle wait that sleeps until
// the page gets input or changes, the frame at the scale the page fits it to and copied onto the
// canvas by the rectangles that changed (whole where the canvas was cleared, as a resize clears
// it), the page's buttons as keys, warps that a page cannot make, audio that the browser may
// hold back, a fixed program name (a page has no path of its own), and the end of the
// program reported to the page, which then says so and offers a fresh start.
#include <emscripten.h>

#include <algorithm>

#include "screen/host_platform.h"
#include "screen/host_scale.h"
#include "screen/host_sdl.h"

namespace {

bool watchingForChanges = false;

// Everything after which the game may have something to do, for sleepUntilWoken: input,
// focus, the tab shown again (visibilitychange, and pageshow for a page restored from the
// browser's history), the canvas's width or height assigned (which clears it, even at the
// value it has), its 2D context reset or restored after a loss, and the page's buttons and
// resizes (wakeFromPage). Each wakes the sleeper through a zero-delay timer, so that SDL's
// own listeners, which may run after these, have queued their event by the time the
// program looks. The listeners are added once, passive: adding and removing them on every
// wait would have the browser redo its input regions and draw a frame each time.
EM_JS(void, watchForChanges, (), {
    var sleep = Module["corvaneSleep"] = {wake : null};
    sleep.changed = function() {
        if (sleep.wake != null) {
            setTimeout(sleep.wake, 0);
            sleep.wake = null;
        }
    };
    var kinds = [
        "keydown", "keyup", "keypress", "mousedown", "mouseup", "mousemove", "mouseover",
        "mouseout", "wheel", "touchstart", "touchmove", "touchend", "touchcancel", "click", "focus",
        "blur", "resize", "visibilitychange", "pageshow"
    ];
    kinds.forEach(function(kind) {
        window.addEventListener(kind, sleep.changed, {capture : true, passive : true});
    });
    var canvas = Module["canvas"];
    new MutationObserver(sleep.changed).observe(canvas, {attributeFilter : [ "width", "height" ]});
    canvas.addEventListener("contextrestored", sleep.changed);
    var context = canvas.getContext("2d");
    var reset = context.reset;
    if (typeof reset == "function") {
        context.reset = function() {
            reset.call(context);
            sleep.changed();
        };
    }
});

// Sleeps until watchForChanges sees a change or ms milliseconds pass, with no timer at all
// for a wait with no limit (ms < 0); while the tab is hidden, until it is shown again or
// gets input, however long. SDL's own wait polls every millisecond here, each poll a timer
// wake-up of the whole program. While it sleeps `wake` is set, and `timed` says whether a
// time limit will end the sleep: a sleep without one means the game has done all that input
// asked of it and shown the result (the tests wait for that).
EM_ASYNC_JS(void, sleepUntilWoken, (int ms), {
    var sleep = Module["corvaneSleep"];
    await new Promise(function(resolve) {
        var timer = 0;
        sleep.wake = function() {
            clearTimeout(timer);
            resolve();
        };
        sleep.timed = ms >= 0;
        if (ms >= 0 && !document.hidden) {
            timer = setTimeout(
                function() {
                    sleep.wake = null;
                    resolve();
                },
                ms);
        }
    });
});

// Wakes sleepUntilWoken for an event the page queued itself, which SDL's listeners never see.
EM_JS(void, wakeFromPage, (), {
    var sleep = Module["corvaneSleep"];
    if (sleep != undefined) {
        sleep.changed();
    }
});

// Whether the page's audio is held back: a context that is not running plays nothing, as
// before the player's first click or key, or where the browser has no sound output.
EM_JS(int, audioHeldBack, (), {
    var sdl = Module["SDL2"];
    if (sdl == undefined || sdl.audioContext == undefined) {
        return 0;
    }
    return sdl.audioContext.state == "running" ? 0 : 1;
});

// What the page's audio context has yet to play once SDL has handed samples over: its own
// latencies and a second script-processor buffer of SDL's 1024 frames.
EM_JS(int, audioOutputLatencyMs, (), {
    var sdl = Module["SDL2"];
    if (sdl == undefined || sdl.audioContext == undefined) {
        return 0;
    }
    var context = sdl.audioContext;
    var seconds =
        (context.baseLatency || 0) + (context.outputLatency || 0) + 1024 / context.sampleRate;
    return Math.ceil(seconds * 1000);
});

// Device pixels per frame pixel, in quarters, as the page (start.js) fits the canvas into
// the browser's window; 4 before the page has said.
EM_JS(int, pageScaleQuarters, (), {
    var quarters = Module["pageScaleQuarters"];
    return typeof quarters == "number" ? quarters : 4;
});

// Whether the canvas has lost what the copies put there: assigning a canvas's width or
// height, even the value it has, clears it and resets its context, and the reset drops the
// composite operation set here (which puts ignore). A canvas of another size than width x
// height is given that size, which clears it too. Keeps the canvas's 2D context for the
// copies.
EM_JS(int, canvasCleared, (int width, int height), {
    var canvas = Module["canvas"];
    var context = Module["corvaneContext"];
    if (context == undefined || context.canvas != canvas) {
        context = Module["corvaneContext"] = canvas.getContext("2d");
    }
    var cleared = context.globalCompositeOperation != "copy";
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
        cleared = true;
    }
    context.globalCompositeOperation = "copy";
    return cleared ? 1 : 0;
});

// Copies the rectangle (x, y, width, height) of a 32-bit surface whose bytes are red, green,
// blue and an unused one onto the canvas, opaque; canvasCleared has fetched the context.
EM_JS(void, copyToCanvas, (const uint8_t* pixels, int pitch, int x, int y, int width, int height), {
    var context = Module["corvaneContext"];
    var image = context.createImageData(width, height);
    var words = new Uint32Array(image.data.buffer);
    for (var row = 0; row < height; ++row) {
        var from = (pixels + (y + row) * pitch + x * 4) >> 2;
        words.set(HEAPU32.subarray(from, from + width), row * width);
    }
    for (var i = 0; i < words.length; ++i) {
        words[i] |= 0xff000000;
    }
    context.putImageData(image, x, y);
});

}  // namespace

// What the page calls: its buttons, and a change of the room the canvas has.
extern "C" {

// Queues the key with this character code as typing it would: Esc (27) as its key press,
// any other as the text it types.
EMSCRIPTEN_KEEPALIVE void corvanePageKey(int32_t code) {
    if (sdlhost::window == nullptr) {
        return;
    }
    SDL_Event event{};
    if (code == SDLK_ESCAPE) {
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(sdlhost::window);
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        event.key.keysym.sym = SDLK_ESCAPE;
    } else if (code >= ' ' && code < 127) {
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(sdlhost::window);
        event.text.text[0] = static_cast<char>(code);
    } else {
        return;
    }
    SDL_PushEvent(&event);
    wakeFromPage();
}

// The page has sized the canvas anew: the host takes the new scale as a desktop's window
// takes a new monitor's.
EMSCRIPTEN_KEEPALIVE void corvanePageResized() {
    if (sdlhost::window == nullptr) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdlhost::window);
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    SDL_PushEvent(&event);
    wakeFromPage();
}

}  // extern "C"

namespace platform {

// Emscripten is SDL's only video driver here, and the page's keys belong to the game. A touch
// reaches the game as the finger it is (screen/host_touch_web.cpp), never as SDL's mouse.
// The host copies frames to the canvas itself; SDL's own window update, never called here,
// would otherwise yield to the browser through a call that the page's ASYNCIFY build does
// not instrument (packaging/web/CMakeLists.txt).
void setHints() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
}

const char* videoUnavailable() {
    return "cannot start the video in this page";
}

// A page has no display to lose.
void watchDisplay() {}

// The canvas takes SDL's default window.
Uint32 windowFlags() {
    return 0;
}

void windowShown(SDL_Window*, int32_t, int32_t) {}

void resizeWindow(SDL_Window* window, int32_t width, int32_t height) {
    SDL_SetWindowSize(window, width, height);
}

bool waitEvent(SDL_Event& event, int32_t ms) {
    // A canvas cleared while nothing was shown is painted whole before the program sleeps.
    if (sdlhost::window != nullptr && sdlhost::deviceWidth > 0 && sdlhost::deviceHeight > 0) {
        if (canvasCleared(sdlhost::deviceWidth, sdlhost::deviceHeight) != 0) {
            SDL_Event exposed{};
            exposed.type = SDL_WINDOWEVENT;
            exposed.window.windowID = SDL_GetWindowID(sdlhost::window);
            exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
            SDL_PushEvent(&exposed);
        }
    }
    SDL_PumpEvents();
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        return true;
    }
    if (!watchingForChanges) {
        watchForChanges();
        watchingForChanges = true;
    }
    sleepUntilWoken(ms);
    SDL_PumpEvents();
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

// The page has the keyboard whenever it is shown; SDL says so itself.
bool keysFollowPointer(SDL_Window*) {
    return false;
}

// The canvas has as many pixels as the screen shows it with: the page sizes it in CSS pixels
// to that many device pixels, so the browser scales nothing and the host scales as on a
// desktop.
int32_t displayScaleQuarters(SDL_Window*) {
    return std::clamp(pageScaleQuarters(), scale::MIN_QUARTERS, scale::MAX_QUARTERS);
}

// A page cannot move the pointer: the game goes by the real one, as under XWayland.
bool warpsIgnored(SDL_Window*) {
    return true;
}

// The browser's audio prints nothing of its own.
void quietAudioLibraries() {}

bool toneHeldBack() {
    return audioHeldBack() != 0;
}

// Closing the page's audio context drops what it has not played yet.
int32_t outputLatencyMs() {
    return audioOutputLatencyMs();
}

// The tab's title comes from the caption, which comes from this name.
std::string programPath() {
    return "corvane";
}

// SDL's Emscripten window surface holds red, green and blue in the bytes of each pixel in
// that order (SDL_PIXELFORMAT_BGR888), as a canvas's image data does. The surface holds the
// whole frame as last shown: a canvas that has lost what it showed is given all of it.
void showSurfaceRects(SDL_Surface* surface, const SDL_Rect* rects, int32_t count) {
    if (canvasCleared(surface->w, surface->h) != 0) {
        copyToCanvas(static_cast<const uint8_t*>(surface->pixels), surface->pitch, 0, 0, surface->w,
                     surface->h);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const SDL_Rect& rect = rects[i];
        const int32_t x = std::max(rect.x, 0);
        const int32_t y = std::max(rect.y, 0);
        const int32_t width = std::min(rect.x + rect.w, surface->w) - x;
        const int32_t height = std::min(rect.y + rect.h, surface->h) - y;
        if (width > 0 && height > 0) {
            copyToCanvas(static_cast<const uint8_t*>(surface->pixels), surface->pitch, x, y, width,
                         height);
        }
    }
}

// Ends the program even while the page would keep it alive, and hands the status to the
// page's Module.onExit.
void endProcess(int32_t status) {
    emscripten_force_exit(status);
    __builtin_unreachable();
}

}  // namespace platform
