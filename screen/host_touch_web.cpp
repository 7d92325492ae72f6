// Touch in the page (screen/host_touch_web.h). What a tap does is decided from what the
// player saw when the finger went down: the tap targets of the frame shown then, where the
// game outlined the group at the previous tap's place once a pointer poll had reported it.
#include "screen/host_touch_web.h"

#include <algorithm>
#include <vector>

#include "screen/host_scale.h"
#include "screen/host_sdl.h"

namespace {

constexpr int32_t LEFT_BUTTON = 1;

// The left press a tap makes, from its queueing to its release.
enum class Press : int32_t {
    None,
    Due,   // the press is the host's next event
    Held,  // delivered; the next pointer poll sees it
    Seen,  // a poll saw it: the release is the host's next event
};

Press press = Press::None;

// The pointer as the fingers left it, in frame pixels, and whether a pointer poll has
// reported it there (only then has the game outlined the group under it).
bool touchHasPointer = false;
int32_t pointerX = 0;
int32_t pointerY = 0;
bool pointerPolled = false;

// The finger being followed; others are ignored until it lifts.
bool fingerDown = false;
SDL_FingerID followed = 0;

// Where taps act on the frame shown.
host::TapTargets shown;

// What lifting the finger will do, decided when it went down: a press anywhere (the
// game-over panel), or a press if it lifts on the target shown then (kept in `outlined`).
bool panelTap = false;
bool moveTap = false;
std::vector<host::Box> outlined;

// Inside the frame and below the board: nothing is outlined, as the pointer resting there
// on a desktop would outline nothing.
void rest() {
    pointerX = sdlhost::windowWidth / 2;
    pointerY = sdlhost::windowHeight - 1;
    pointerPolled = false;
}

// Puts the pointer under the finger, mapped as the mouse is on a scaled screen: the finger's
// place across the canvas (0 to 1) to a device pixel, that to its frame pixel. A finger
// dragged off the canvas leaves the pointer resting.
void follow(const SDL_TouchFingerEvent& finger) {
    touchHasPointer = true;
    if (!(finger.x >= 0.0F && finger.x < 1.0F && finger.y >= 0.0F && finger.y < 1.0F)) {
        rest();
        return;
    }
    const auto deviceX = static_cast<int32_t>(finger.x * static_cast<float>(sdlhost::deviceWidth));
    const auto deviceY = static_cast<int32_t>(finger.y * static_cast<float>(sdlhost::deviceHeight));
    pointerX = std::clamp(scale::frameCoordinate(deviceX, sdlhost::scaleQuarters), 0,
                          sdlhost::windowWidth - 1);
    pointerY = std::clamp(scale::frameCoordinate(deviceY, sdlhost::scaleQuarters), 0,
                          sdlhost::windowHeight - 1);
    pointerPolled = false;
}

// Whether frame pixel (x, y) lies in one of the target's boxes.
bool onTarget(const std::vector<host::Box>& boxes, int32_t x, int32_t y) {
    return std::any_of(boxes.begin(), boxes.end(), [x, y](const host::Box& box) {
        return x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2;
    });
}

void fingerDownAt(const SDL_TouchFingerEvent& finger) {
    const bool previousShown = touchHasPointer && pointerPolled;
    const bool pointerSeen = !touchHasPointer || pointerPolled;
    const int32_t previousX = pointerX;
    const int32_t previousY = pointerY;
    follow(finger);
    // A tap made before the game looked at the pointer again (during a move's pause) only
    // moves the pointer.
    panelTap = pointerSeen && shown.anywhere;
    moveTap = !panelTap && previousShown && onTarget(shown.boxes, previousX, previousY) &&
              onTarget(shown.boxes, pointerX, pointerY);
    if (moveTap) {
        outlined = shown.boxes;
    }
}

void fingerUpAt(const SDL_TouchFingerEvent& finger) {
    follow(finger);
    // The target must still be the one shown: no deal or move came between.
    const bool onOutlined =
        moveTap && onTarget(outlined, pointerX, pointerY) && shown.boxes == outlined;
    if (panelTap || onOutlined) {
        press = Press::Due;
    }
    panelTap = false;
    moveTap = false;
}

}  // namespace

namespace touch {

void finger(const SDL_TouchFingerEvent& finger, Uint32 type) {
    if (sdlhost::window == nullptr) {
        return;
    }
    const bool followedFinger = fingerDown && finger.fingerId == followed;
    if (type == SDL_FINGERUP && followedFinger) {
        fingerDown = false;
    }
    // While a tap's press is under way the pointer stays where the press acts.
    if (press != Press::None) {
        return;
    }
    if (type == SDL_FINGERDOWN && !fingerDown) {
        fingerDown = true;
        followed = finger.fingerId;
        fingerDownAt(finger);
    } else if (type == SDL_FINGERMOTION && followedFinger) {
        follow(finger);
    } else if (type == SDL_FINGERUP && followedFinger) {
        fingerUpAt(finger);
    }
}

void showTargets(const host::TapTargets& taps) {
    shown = taps;
}

void mouseMoved() {
    touchHasPointer = false;
}

bool takeButton(host::Event& event) {
    if (press == Press::Due) {
        press = Press::Held;
        event = {host::EventKind::ButtonDown, LEFT_BUTTON};
        return true;
    }
    if (press == Press::Seen) {
        press = Press::None;
        rest();
        event = {host::EventKind::ButtonUp, LEFT_BUTTON};
        return true;
    }
    return false;
}

bool buttonDue() {
    return press == Press::Due || press == Press::Seen;
}

bool pointerPlace(int32_t& x, int32_t& y) {
    if (press == Press::Held) {
        press = Press::Seen;
    }
    if (!touchHasPointer) {
        return false;
    }
    x = pointerX;
    y = pointerY;
    pointerPolled = true;
    return true;
}

}  // namespace touch
