// The SDL2 host's input events: SDL's queue read into the host's events, one at a time, and
// the wait for the next one.
#include <algorithm>
#include <array>

#include "screen/host_platform.h"
#include "screen/host_sdl.h"
#ifdef __EMSCRIPTEN__
#include "screen/host_touch_web.h"
#endif

namespace {

// waitEvent keeps the event it woke on here, so that pollEvent still delivers it.
SDL_Event lookahead;
bool haveLookahead = false;

// A text event may carry several code points; they are handed out one per pollEvent.
std::array<int32_t, SDL_TEXTINPUTEVENT_TEXT_SIZE> pendingText{};
int32_t pendingTextCount = 0;
int32_t pendingTextNext = 0;

int64_t lastPumpMs = -1;

bool takePendingText(host::Event& event) {
    if (pendingTextNext >= pendingTextCount) {
        return false;
    }
    event = {host::EventKind::Text, pendingText[static_cast<size_t>(pendingTextNext++)]};
    return true;
}

int32_t buttonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

// Maps one SDL event; false for events the game never hears of.
bool translate(const SDL_Event& sdlEvent, host::Event& event) {
    switch (sdlEvent.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int32_t bit = buttonBit(sdlEvent.button.button);
            if (bit == 0) {
                event = {host::EventKind::Other, 0};
            } else {
                event = {sdlEvent.type == SDL_MOUSEBUTTONDOWN ? host::EventKind::ButtonDown
                                                              : host::EventKind::ButtonUp,
                         bit};
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            int32_t notches = sdlEvent.wheel.y;
            if (sdlEvent.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            event = {notches == 0 ? host::EventKind::Other : host::EventKind::Wheel, notches};
            return true;
        }
        case SDL_MOUSEMOTION:
            sdlhost::motionSeen();
            event = {host::EventKind::Other, 0};
            return true;
        case SDL_TEXTINPUT:
            pendingTextCount = sdlhost::decodeText(sdlEvent.text.text, pendingText.data(),
                                                   static_cast<int32_t>(pendingText.size()));
            pendingTextNext = 0;
            return takePendingText(event);
        case SDL_KEYDOWN:
            return sdlhost::translateKey(sdlEvent.key.keysym, event);
        case SDL_WINDOWEVENT:
            switch (sdlEvent.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    event = {host::EventKind::CloseRequest, 0};
                    return true;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                    // The window surface may have been replaced: fetch it anew and repaint.
                    // The window may be on a monitor of another scale now, or the player
                    // may have picked another one, which Windows follows with a repaint.
                    sdlhost::followScale();
                    sdlhost::present(sdlhost::wholeWindow());
                    break;
                default:
                    break;
            }
            event = {host::EventKind::Other, 0};
            return true;
#ifdef __EMSCRIPTEN__
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            touch::finger(sdlEvent.tfinger, sdlEvent.type);
            event = {host::EventKind::Other, 0};
            return true;
#endif
        case SDL_QUIT:
            return false;
        // The window system's raw events, asked for on X11 only for the wait to end on a focus
        // change that SDL reports no other way: the turn that follows reads the focus itself,
        // and counting each raw event as input would cost a turn for every X event.
        case SDL_SYSWMEVENT:
            return false;
        default:
            event = {host::EventKind::Other, 0};
            return true;
    }
}

}  // namespace

namespace sdlhost {

// A turn polls several times in a row, and on Windows each reading costs a few calls into
// the system even when nothing has arrived.
void pumpEvents() {
    const int64_t now = host::monotonicMs();
    if (now != lastPumpMs) {
        SDL_PumpEvents();
        lastPumpMs = now;
    }
}

void dropQueuedMotion() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
    if (haveLookahead && lookahead.type == SDL_MOUSEMOTION) {
        haveLookahead = false;
    }
}

}  // namespace sdlhost

namespace host {

bool pollEvent(Event& event) {
    if (takePendingText(event)) {
        return true;
    }
#ifdef __EMSCRIPTEN__
    if (touch::takeButton(event)) {
        return true;
    }
#endif
    SDL_Event sdlEvent;
    for (;;) {
        if (haveLookahead) {
            sdlEvent = lookahead;
            haveLookahead = false;
        } else {
            sdlhost::pumpEvents();
            if (SDL_PeepEvents(&sdlEvent, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) {
                return false;
            }
        }
        if (translate(sdlEvent, event)) {
            return true;
        }
    }
}

void waitEvent(int32_t ms) {
    if (haveLookahead || pendingTextNext < pendingTextCount) {
        return;
    }
#ifdef __EMSCRIPTEN__
    if (touch::buttonDue()) {
        return;
    }
#endif
    haveLookahead = platform::waitEvent(lookahead, ms < 0 ? UNTIL_EVENT : ms);
}

}  // namespace host
