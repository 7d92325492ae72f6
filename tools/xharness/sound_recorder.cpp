/*
 * Runs one private PulseAudio server per process, with a single null sink, and records that sink's
 * monitor through parec piped into sox. The server's pid and folder and the two recorder pids are
 * shared file-level state. record first calls stop, then startServer, which reuses a live server
 * or starts one, registering endServer with atexit so the server and its folder go when the
 * process exits. stop kills only the recorder pair and leaves the server for the next record.
 */
#include "tools/xharness/sound_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "tools/xharness/scratch.h"
#include "tools/xharness/subprocess.h"

namespace recorder {
namespace {

constexpr int32_t SERVER_START_MS = 5000;
constexpr int32_t STOP_MS = 10;
constexpr const char* SINK = "corvane";

pid_t soundPid = -1;
std::string soundFolder;
pid_t recorderPid = -1;
pid_t trimmerPid = -1;

// At the process's end: the sound server and its folder.
void endServer() {
    // The recorder pair is killed before the server it reads from.
    stop();
    if (soundPid > 0) {
        subprocess::killAndReap(soundPid, SIGKILL, SERVER_START_MS);
        soundPid = -1;
    }
    std::error_code ignored;
    if (!soundFolder.empty()) {
        std::filesystem::remove_all(soundFolder, ignored);
    }
}

bool startServer(std::string& error) {
    int32_t status = 0;
    // A server still running is reused; one that has ended is reaped here and replaced.
    if (soundPid > 0 && !subprocess::reaped(soundPid, status)) {
        return true;
    }
    // A static's initialiser runs once, so endServer is registered at most once, however often the
    // server is restarted.
    static const bool endedAtExit = std::atexit(endServer) == 0;
    (void)endedAtExit;
    soundFolder = scratch::folder("corvane-pulse");
    const std::string socket = soundFolder + "/native";
    soundPid = subprocess::spawn(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--use-pid-file=no", "-L",
         "module-native-protocol-unix socket=" + socket + " auth-anonymous=1", "-L",
         std::string("module-null-sink sink_name=") + SINK + " rate=48000 channels=1"},
        subprocess::environmentWith(nullptr,
                                    {"HOME=" + soundFolder, "PULSE_RUNTIME_PATH=" + soundFolder}));
    // Ready once the socket file exists; where the server ends or 5000 ms pass first, awaitReady
    // sets soundPid to -1.
    if (!subprocess::awaitReady(
            soundPid, [&socket] { return std::filesystem::exists(socket); }, SERVER_START_MS)) {
        error = "the sound server did not start";
        return false;
    }
    return true;
}

}  // namespace

std::string record(const std::string& file, std::string& error) {
    stop();
    if (!startServer(error)) {
        return "";
    }
    const std::string server = "unix:" + soundFolder + "/native";
    // parec reads the silent output's monitor; sox keeps the stretch from the first sound on
    // and ends after 200 ms of silence, so that the file stands still once a tone is over.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = "pipe failed";
        return "";
    }
    recorderPid =
        subprocess::spawn({"parec", "--server=" + server, "-d", std::string(SINK) + ".monitor",
                           "--raw", "--format=s16le", "--rate=48000", "--channels=1"},
                          subprocess::environmentWith(nullptr), -1, fds[1]);
    trimmerPid = subprocess::spawn(
        {"sox", "-q", "-t",  "raw", "-r",      "48000", "-e",    "signed", "-b", "16",  "-c",  "1",
         "-",   "-t", "raw", file,  "silence", "1",     "0.001", "0.5%",   "1",  "0.2", "0.5%"},
        subprocess::environmentWith(nullptr), fds[0]);
    // The parent's copies of both ends are closed, leaving parec the only writer, so sox sees end
    // of input once parec ends.
    close(fds[0]);
    close(fds[1]);
    if (recorderPid < 0 || trimmerPid < 0) {
        error = "cannot start the recorder";
        return "";
    }
    return server;
}

void stop() {
    for (pid_t* pid : {&recorderPid, &trimmerPid}) {
        if (*pid > 0) {
            subprocess::killAndReap(*pid, SIGKILL, STOP_MS);
            *pid = -1;
        }
    }
}

}  // namespace recorder
