// The browser side of the SDL2 host: SDL's Emscripten drivers, an idle wait that sleeps until
// the page gets input, warps that a page cannot make, audio that the browser may hold back,
// a fixed program name (a page has no path of its own), and the end of the program reported
// to the page, which then says so and offers a fresh start.
#include <emscripten.h>

#include "screen/host_platform.h"

namespace {

// Sleeps until the page receives input, is shown or hidden, or ms milliseconds pass;
// while the tab is hidden, until it is shown again or gets input, however long. SDL's own
// wait polls every millisecond here, each poll a timer wake-up of the whole program. The
// listeners are added once, passive: adding and removing them on every wait would have the
// browser redo its input regions and draw a frame each time. The wake-up is a zero-delay
// timer, so that SDL's own listeners, which may run after these, have queued their event by
// the time the program looks.
EM_ASYNC_JS(void, sleepUntilInput, (int ms), {
    var sleep = Module["corvaneSleep"];
    if (sleep == undefined) {
        sleep = Module["corvaneSleep"] = {wake : null};
        var kinds = [
            "keydown", "keyup", "keypress", "mousedown", "mouseup", "mousemove", "mouseover",
            "mouseout", "wheel", "focus", "blur", "resize", "visibilitychange"
        ];
        var onInput = function() {
            if (sleep.wake != null) {
                setTimeout(sleep.wake, 0);
                sleep.wake = null;
            }
        };
        kinds.forEach(function(kind) {
            window.addEventListener(kind, onInput, {capture : true, passive : true});
        });
    }
    await new Promise(function(resolve) {
        var timer = 0;
        sleep.wake = function() {
            clearTimeout(timer);
            resolve();
        };
        if (!document.hidden) {
            timer = setTimeout(
                function() {
                    sleep.wake = null;
                    resolve();
                },
                ms);
        }
    });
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

}  // namespace

namespace platform {

// Emscripten is SDL's only video driver here, and the page's keys belong to the game.
void setHints() {}

const char* videoUnavailable() {
    return "cannot start the video in this page";
}

// A page has no display to lose.
void watchDisplay() {}

bool waitEvent(SDL_Event& event, int32_t ms) {
    SDL_PumpEvents();
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        return true;
    }
    sleepUntilInput(ms < 0 ? 0 : ms);
    SDL_PumpEvents();
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

// The page has the keyboard whenever it is shown; SDL says so itself.
bool keysFollowPointer(SDL_Window*) {
    return false;
}

// The page shows the canvas at one CSS pixel a frame pixel, and the browser maps CSS
// pixels to the screen's at its own device-pixel ratio.
int32_t displayScaleQuarters(SDL_Window*) {
    return 4;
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

// Ends the program even while the page would keep it alive, and hands the status to the
// page's Module.onExit.
void endProcess(int32_t status) {
    emscripten_force_exit(status);
    __builtin_unreachable();
}

}  // namespace platform
