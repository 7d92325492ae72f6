// The benchmark's modes for the programs built for another system, run here through a layer
// that stands in for it: the Windows program under Wine, the arm64 program under qemu-user.
#pragma once

namespace emulated_bench {

enum class Layer { Wine, Qemu };

// Runs the program in its own Xvfb (under Wine, in a fresh prefix removed again after),
// measures its idle CPU with the pointer on the board and outside the window, and prints
// the figures. Returns the process exit status.
int run(Layer layer, bool smoke);

}  // namespace emulated_bench
