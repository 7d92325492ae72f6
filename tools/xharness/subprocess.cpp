/*
 * Starts child processes with fork and execvpe, building every argument and environment array
 * before the fork. It waits on them by polling waitpid with WNOHANG every 5 ms against deadlines
 * from timing::nowMs. spawn and spawnWithPipes both go through start, which copies passed
 * descriptors to numbers from 64 up before the fork and gives them their final numbers in the
 * child. run combines spawn with await; await, awaitReady and killAndReap build on reaped and
 * statusFromWait.
 */
#include "tools/xharness/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "tools/xharness/timing.h"

extern char** environ;

namespace subprocess {
namespace {

constexpr int32_t REAP_POLL_MS = 5;
// Where a start parks the passed descriptors before giving them their numbers.
constexpr int PASSED_ABOVE = 64;

}  // namespace

std::vector<std::string> environmentWith(const char* display,
                                         const std::vector<std::string>& extra) {
    std::vector<std::string> environment = extra;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The comparison includes the '=', so a variable such as DISPLAY_NUMBER is kept; only
        // inherited entries are filtered, so a DISPLAY given in extra stays.
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 &&
            std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (display != nullptr) {
        environment.push_back(std::string("DISPLAY=") + display);
    }
    return environment;
}

namespace {

// The null-terminated array of pointers that exec takes; `strings` must outlive it.
std::vector<char*> execArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        // Each pointer points into a string's buffer, so the vector of strings must not change
        // while the pointers are used.
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv[0] with the standard streams given (-1: /dev/null) and each {descriptor,
// number} of `passed` open in the child under that number.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int input, int output, int errors, const std::vector<std::array<int, 2>>& passed) {
    // Everything the child needs is prepared before fork: the caller may have threads.
    std::vector<std::string> args = argv;
    std::vector<std::string> entries = environment;
    const std::vector<char*> argp = execArray(args);
    const std::vector<char*> envp = execArray(entries);
    // Each passed descriptor is copied above the numbers it is given, and the standard
    // streams are set in the child before those numbers are, so that none is overwritten
    // before use. The copies close on exec.
    std::vector<int> moved;
    for (const std::array<int, 2>& pass : passed) {
        // Example: with down[0] at 5 and up[1] at 3, bound for 3 and 4, a direct dup2(5, 3) would
        // overwrite up[1] before it is moved. The copies at 64 or above avoid that, and dup2
        // clears close-on-exec on each final number while the copies close on exec.
        moved.push_back(fcntl(pass[0], F_DUPFD_CLOEXEC, PASSED_ABOVE));
    }
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(input >= 0 ? input : quiet, 0);
        dup2(output >= 0 ? output : quiet, 1);
        dup2(errors >= 0 ? errors : quiet, 2);
        for (size_t i = 0; i < passed.size(); ++i) {
            // A failed copy or dup2 ends the child with 127, the same code as a failed exec.
            if (moved[i] < 0 || dup2(moved[i], passed[i][1]) < 0) {
                _exit(127);
            }
        }
        execvpe(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // This also runs when fork failed, so the copies and /dev/null do not stay open in this
    // process.
    for (const int copy : moved) {
        if (copy >= 0) {
            close(copy);
        }
    }
    if (quiet >= 0) {
        close(quiet);
    }
    return pid;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int input, int output, int errors, int inherited) {
    // Passed under its own number, the descriptor is copied and given that number back in the
    // child, which clears close-on-exec there alone, so a descriptor opened with O_CLOEXEC can
    // still be inherited.
    return start(argv, environment, input, output, errors,
                 inherited >= 0 ? std::vector<std::array<int, 2>>{{inherited, inherited}}
                                : std::vector<std::array<int, 2>>{});
}

pid_t spawnWithPipes(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int output, int errors,
                     int childReads, int childWrites, int& toChild, int& fromChild) {
    int down[2];
    int up[2];
    if (pipe2(down, O_CLOEXEC) != 0) {
        return -1;
    }
    if (pipe2(up, O_CLOEXEC) != 0) {
        close(down[0]);
        close(down[1]);
        return -1;
    }
    const pid_t pid =
        start(argv, environment, -1, output, errors, {{down[0], childReads}, {up[1], childWrites}});
    // The child's ends are closed here so that reading fromChild sees end of file once the child
    // ends.
    close(down[0]);
    close(up[1]);
    if (pid < 0) {
        close(down[1]);
        close(up[0]);
        return -1;
    }
    toChild = down[1];
    fromChild = up[0];
    return pid;
}

int32_t await(pid_t pid, int32_t timeoutMs) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    int32_t status = -1;
    while (!reaped(pid, status)) {
        if (timing::nowMs() >= deadline) {
            // On timeout the child is killed and reaped with a 5 ms grace, so it leaves no zombie.
            killAndReap(pid, SIGKILL, REAP_POLL_MS);
            return -1;
        }
        timing::sleepMs(REAP_POLL_MS);
    }
    return status;
}

int32_t run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int32_t timeoutMs, int output, int errors) {
    const pid_t pid = spawn(argv, environment, -1, output, errors);
    return pid < 0 ? -1 : await(pid, timeoutMs);
}

bool awaitReady(pid_t& pid, const std::function<bool()>& ready, int32_t timeoutMs) {
    const int64_t deadline = timing::nowMs() + timeoutMs;
    int32_t status = 0;
    while (!ready()) {
        // A server that ended has just been reaped, and pid is cleared so that no later kill or
        // wait uses that number again.
        if (timing::nowMs() >= deadline || reaped(pid, status)) {
            pid = -1;
            return false;
        }
        timing::sleepMs(REAP_POLL_MS);
    }
    return true;
}

// Example: exit(2) gives 2, a SIGKILL (9) gives 137, and a stopped child gives -1.
int32_t statusFromWait(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    if (WIFSIGNALED(raw)) {
        return 128 + WTERMSIG(raw);
    }
    return -1;
}

bool reaped(pid_t pid, int32_t& status) {
    int raw = 0;
    // A pid of 0 or less is never passed to waitpid, where it would mean any child or a process
    // group; it counts as ended.
    const pid_t result = pid > 0 ? waitpid(pid, &raw, WNOHANG) : -1;
    if (result == 0) {
        return false;
    }
    status = result == pid ? statusFromWait(raw) : -1;
    return true;
}

int32_t killAndReap(pid_t pid, int signal, int32_t graceMs) {
    kill(pid, signal);
    const int64_t deadline = timing::nowMs() + graceMs;
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (timing::nowMs() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        }
        timing::sleepMs(REAP_POLL_MS);
    }
    return statusFromWait(raw);
}

std::vector<std::string> quietWine(const std::string& prefix) {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=winealsa.drv,mscoree,mshtml=d"};
}

}  // namespace subprocess
