// The benchmark's phone mode, part of `--web`: the page on a 390 x 844 phone screen at 3
// device pixels per CSS pixel, in headless Chromium driven over its DevTools pipe. A wrapper
// around the canvas's putImageData, added to every document before the page's scripts run,
// notes the page's time of each update that matters. Input latency is the page's own time
// from the input event to that update; start-up runs from the bench's request to navigate
// (the wall clock) to the update that completes the dealt board (the page's time origin on
// the same clock, plus its own time). Timer callbacks are counted by a wrapper around
// setTimeout, setInterval and requestAnimationFrame installed the same way
// (devtools::countTimerCallbacks): each callback the page's scripts set, as it runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace phone_bench {

struct Figures {
    std::vector<double> serverStartMs;  // navigation to the whole dealt board, served
    std::vector<double> cacheStartMs;   // the same from the worker's cache, the server gone
    std::vector<double> tapMs;          // the game: a tap's touchstart to its outline's update
    std::vector<double> floorHoverMs;   // the floor: a mouse move to its outline's update
    // Timer callbacks a second while idle: the game's page once dealt, and a blank page.
    double gameTimersPerSecond = NAN;
    double blankTimersPerSecond = NAN;
    int32_t failures = 0;
};

// Measures with the folders under `root` (the game's in "page", the floor's in "floor")
// served on 127.0.0.1: `startRuns` start-ups of each kind, alternating, each in a fresh
// browser; `samples` taps and hovers; timer callbacks over `idleSeconds`. Ends the page
// server it used.
Figures measure(const std::string& root, int32_t startRuns, int32_t samples, int32_t idleSeconds);

}  // namespace phone_bench
