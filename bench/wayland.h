// The benchmark's Wayland mode: the game and the floor program (bench/floor.cpp) as native
// Wayland clients under sway, each in a session of its own (tests/wayland_session.h).
#pragma once

namespace wayland_bench {

// Measures start-up, hover latency and idle CPU and wake-ups of both at output scale 2 and
// prints the table. Returns the process exit status.
int run(bool smoke);

}  // namespace wayland_bench
