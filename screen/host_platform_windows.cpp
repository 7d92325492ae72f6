// The Windows side of the SDL2 host: SDL's own video and audio drivers, the program's path
// from the module's wide-character file name, and an immediate end of the process.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "screen/host_platform.h"
#include "screen/host_scale.h"

namespace platform {

void setHints() {
    // Windows turns Alt+F4 into a close request as well as a key: take only the key, so
    // that one press queues one close key, as on X11.
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
    // The host scales the frame itself, crisp, to the DPI of the monitor the window is on:
    // Windows would otherwise stretch the window's bitmap, blurred, on a scaled display.
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
}

const char* videoUnavailable() {
    return "cannot start the video";
}

// A lost desktop ends a Windows program through the system itself.
void watchDisplay() {}

// A Windows window of SDL's default kind, sized in device pixels.
Uint32 windowFlags() {
    return 0;
}

void windowShown(SDL_Window*, int32_t, int32_t) {}

void resizeWindow(SDL_Window* window, int32_t width, int32_t height) {
    SDL_SetWindowSize(window, width, height);
}

namespace {

// Wine keeps the DPI its user set (winecfg, the prefix's LogPixels) as the system DPI; from
// Wine 10 on it reports 96 for every monitor beside it, where Wine 8 reported that DPI for
// both. 0 on Windows itself, where each monitor has a scale of its own.
int32_t wineSystemDpi() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return 0;
    }
    using GetDpiForSystem = UINT(WINAPI*)();
    const auto systemDpi = reinterpret_cast<GetDpiForSystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    return systemDpi != nullptr ? static_cast<int32_t>(systemDpi()) : 0;
}

}  // namespace

// The effective DPI of the window's monitor (SDL asks GetDpiForMonitor), which Windows sets
// from the scale the player picked for that monitor; under Wine, its one DPI setting.
int32_t displayScaleQuarters(SDL_Window* window) {
    float dpi = 0;
    if (SDL_GetDisplayDPI(std::max(SDL_GetWindowDisplayIndex(window), 0), &dpi, nullptr, nullptr) !=
        0) {
        dpi = 0;
    }
    const int32_t chosen = std::max(static_cast<int32_t>(dpi + 0.5f), wineSystemDpi());
    return chosen > 0 ? scale::quartersOfDpi(chosen) : scale::QUARTERS_100;
}

bool waitEvent(SDL_Event& event, int32_t ms) {
    return SDL_WaitEventTimeout(&event, ms) != 0;
}

// Windows activates a window for its keys; SDL reports that.
bool keysFollowPointer(SDL_Window*) {
    return false;
}

// SetCursorPos moves the pointer the player sees.
bool warpsIgnored(SDL_Window*) {
    return false;
}

// Windows' audio drivers print nothing when no device is there.
void quietAudioLibraries() {}

// An open Windows audio device plays what it is given.
bool toneHeldBack() {
    return false;
}

// SDL's device buffer is the last the program knows of; the system plays what it has.
int32_t outputLatencyMs() {
    return 0;
}

// The module's file name, asked for as wide characters: the ANSI form of argv[0] loses
// characters outside the code page.
std::string programPath() {
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return "";
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    const int wide = static_cast<int>(name.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, name.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), wide, path.data(), bytes, nullptr, nullptr);
    return path;
}

// Like _exit on Linux: no exit-time handlers, no DLL clean-up, no window tear-down.
void endProcess(int32_t status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform
