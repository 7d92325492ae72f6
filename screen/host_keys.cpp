// Where a key is translated: SDL's key presses and typed text become the host's events.
// Printable keys arrive as text; keys with a name of their own as named keys; every other
// key typed into the window as the one unnamed key.
#include "screen/host_sdl.h"

namespace {

// Keys with a name of their own that type no character; printable keys arrive as text
// events instead. Returns false for keys that are not named here.
bool keyName(const SDL_Keysym& keysym, host::KeyName& name) {
    const SDL_Keycode sym = keysym.sym;
    if ((keysym.mod & KMOD_CTRL) != 0 && sym >= SDLK_a && sym <= SDLK_z) {
        name = static_cast<host::KeyName>(static_cast<int32_t>(host::KeyName::ControlA) +
                                          (sym - SDLK_a));
        return true;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) {
        name =
            static_cast<host::KeyName>(static_cast<int32_t>(host::KeyName::F1) + (sym - SDLK_F1));
        return true;
    }
    switch (sym) {
        case SDLK_ESCAPE:
            name = host::KeyName::Escape;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            name = host::KeyName::Enter;
            return true;
        case SDLK_BACKSPACE:
            name = host::KeyName::Backspace;
            return true;
        case SDLK_TAB:
            name = host::KeyName::Tab;
            return true;
        case SDLK_UP:
            name = host::KeyName::Up;
            return true;
        case SDLK_DOWN:
            name = host::KeyName::Down;
            return true;
        case SDLK_LEFT:
            name = host::KeyName::Left;
            return true;
        case SDLK_RIGHT:
            name = host::KeyName::Right;
            return true;
        case SDLK_HOME:
            name = host::KeyName::Home;
            return true;
        case SDLK_END:
            name = host::KeyName::End;
            return true;
        case SDLK_PAGEUP:
            name = host::KeyName::PageUp;
            return true;
        case SDLK_PAGEDOWN:
            name = host::KeyName::PageDown;
            return true;
        case SDLK_INSERT:
            name = host::KeyName::Insert;
            return true;
        case SDLK_DELETE:
            name = host::KeyName::Delete;
            return true;
        default:
            return false;
    }
}

// Keys that change what others type and type nothing themselves.
bool isModifier(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

// SDL queues a key press's text right after the press itself, so the text a press typed,
// if any, is the next event in the queue.
bool textFollows(SDL_Event& text) {
    return SDL_PeepEvents(&text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           text.type == SDL_TEXTINPUT;
}

// A key press that has no name of its own: an unnamed key when it typed nothing, none when
// it typed text (the text event is the key). Alt with a letter or the space bar types
// nothing, though X reports the plain letter or space as its text: that text is dropped.
// AltGr, which X may also report as Alt, types other characters, and those stay.
bool unnamedKey(const SDL_Keysym& keysym, host::Event& event) {
    const SDL_Keycode sym = keysym.sym;
    if (isModifier(sym)) {
        return false;
    }
    SDL_Event text;
    if (textFollows(text)) {
        const bool altChord =
            (keysym.mod & KMOD_ALT) != 0 && ((sym >= SDLK_a && sym <= SDLK_z) || sym == SDLK_SPACE);
        const char* typed = text.text.text;
        const bool plain = typed[0] != 0 && typed[1] == 0 &&
                           (typed[0] == static_cast<char>(sym) ||
                            (sym != SDLK_SPACE && typed[0] == static_cast<char>(sym - 32)));
        if (!altChord || !plain) {
            return false;
        }
        SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    }
    event = {host::EventKind::Key, static_cast<int32_t>(host::KeyName::Unnamed)};
    return true;
}

}  // namespace

namespace sdlhost {

bool translateKey(const SDL_Keysym& keysym, host::Event& event) {
    if ((keysym.mod & KMOD_ALT) != 0 && keysym.sym == SDLK_F4) {
        event = {host::EventKind::CloseRequest, 0};
        return true;
    }
    host::KeyName name{};
    if (!keyName(keysym, name)) {
        return unnamedKey(keysym, event);
    }
    event = {host::EventKind::Key, static_cast<int32_t>(name)};
    return true;
}

int32_t decodeText(const char* text, int32_t* codePoints, int32_t capacity) {
    int32_t count = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (bytes[i] != 0 && count < capacity) {
        const unsigned char lead = bytes[i];
        int32_t length = 0;
        int32_t codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            ++i;
            continue;
        }
        int32_t taken = 1;
        while (taken < length && (bytes[i + static_cast<size_t>(taken)] & 0xC0) == 0x80) {
            codePoint = (codePoint << 6) | (bytes[i + static_cast<size_t>(taken)] & 0x3F);
            ++taken;
        }
        i += static_cast<size_t>(taken);
        if (taken == length) {
            codePoints[count++] = codePoint;
        }
    }
    return count;
}

}  // namespace sdlhost
