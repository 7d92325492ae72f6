// What a running program has used so far, read from /proc: its CPU time, wake-ups and peak
// memory, and what it used over an idle window.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace process {

// User plus system CPU time so far, in seconds (clock-tick resolution).
double cpuSeconds(pid_t pid);

// Time on a CPU so far, in seconds, summed over all threads (/proc/<pid>/task/*/schedstat,
// nanosecond resolution).
double onCpuSeconds(pid_t pid);

// Times any of its threads went to sleep of its own accord so far, summed over all threads
// (voluntary_ctxt_switches in /proc/<pid>/task/*/status): each is one wake-up after it.
int64_t voluntarySwitches(pid_t pid);

// What a program used over an idle window: % of one core from the tick counts (utime and
// stime) and exactly (schedstat), and its threads' wake-ups per second.
struct Idle {
    double percent = -1.0;
    double exactPercent = -1.0;
    double wakeUps = -1.0;
};

// Waits `entryMs` for the programs to settle, then samples an idle window of `seconds` for
// each of `pids` at once: the figures in the same order.
std::vector<Idle> sampleIdle(const std::vector<pid_t>& pids, int32_t entryMs, int32_t seconds);

// Peak resident set size (VmHWM) in KiB; -1 if unreadable.
int64_t peakResidentKiB(pid_t pid);

}  // namespace process
