// The browsers' sound, recorded for the window tests: a private PulseAudio server, one per
// process, whose one output is silent, and a recording of what is played there into a file
// as SDL's disk audio driver writes it (signed 16-bit mono samples at 48 kHz), from the
// first sound until 200 ms of silence.
#pragma once

#include <string>

namespace recorder {

// Starts the server where none runs, and a recording into `file` in place of the last one;
// the PULSE_SERVER value that sends a program's sound there, or "" with a reason in `error`.
std::string record(const std::string& file, std::string& error);
// Ends the recording, if one runs.
void stop();

}  // namespace recorder
