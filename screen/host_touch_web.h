// Touch in the page: everything the game learns of a finger, built into the browser's program
// only. A finger moves the pointer; a tap on the target the previous tap rested on (the group
// it outlined), or any tap where the frame shown takes a tap anywhere (the game-over panel),
// becomes a left press seen by exactly one pointer poll, after which the pointer rests below
// the board so that nothing stays outlined. The host's event reader, pointer and frame call
// in here; the mouse's own path is untouched.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "screen/host.h"

namespace touch {

// A finger went down, moved or lifted (SDL's finger event, position relative to the canvas).
void finger(const SDL_TouchFingerEvent& finger, Uint32 type);

// Where taps act on the frame being shown.
void showTargets(const host::TapTargets& taps);

// The mouse moved: the pointer is the mouse's again.
void mouseMoved();

// The press or release of a tap, as the host's next event; false when none is due.
bool takeButton(host::Event& event);
bool buttonDue();

// Where the last finger put the pointer, in frame pixels; false while the pointer is the
// mouse's. Counts as the pointer poll that sees a tap's press.
bool pointerPlace(int32_t& x, int32_t& y);

}  // namespace touch
