// The benchmark's browser mode: the game's page against the floor page (bench/floor.cpp
// built the same way), in Chromium and Firefox ESR on a private Xvfb, each page served from
// 127.0.0.1.
#pragma once

namespace web_bench {

// Measures the pages' gzipped size, start-up and hover latency in Chromium, and the idle CPU
// of all browser processes in both browsers against a blank page; then, on a phone's screen
// (bench/phone.h), the start-up from the worker's cache against the server's and a tap's
// outline against the floor's hover; prints the table. Returns the process exit status.
int run(bool smoke);

}  // namespace web_bench
