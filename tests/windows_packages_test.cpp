// The Windows packages under Wine: the installer, run silently, puts the program under
// Program Files with a Start-menu entry and an uninstaller listed among Windows' programs,
// and the uninstaller takes all of it away again; the zip unpacks to a program that starts.
// Each installed or unpacked program must open its window and quit with status 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/xsession.h"
#include "tools/xharness/subprocess.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t INSTALL_SECONDS = 120;
constexpr int32_t UNPACK_MS = 60000;
constexpr int32_t UNINSTALL_WAIT_MS = 30000;
constexpr int32_t POLL_MS = 100;

const std::string PACKAGE = "corvane-" CORVANE_VERSION "-windows-x64";
const std::string UNINSTALL_KEY =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvane";

// Runs a Windows program under Wine in the tests' prefix (tools/xharness/target.h) with
// these arguments, and waits for it under a time limit; its output goes to the
// test's log. Returns its exit status, or -1 where it could not start or ran out of time.
int32_t runUnderWine(const fs::path& program, const std::vector<std::string>& arguments,
                     int32_t seconds) {
    target::Options options;
    options.program = program.string();
    options.arguments = arguments;
    options.winePrefix = CORVANE_WINE_PREFIX;
    options.outputFile = "/dev/stdout";
    options.errorFile = "/dev/stderr";
    // The display of the test's own environment, if any, as a command run from it would get.
    if (const char* display = std::getenv("DISPLAY")) {
        options.display = display;
    }
    target::Process process;
    std::string error;
    if (!target::launch({.program = target::Program::Wine}, options, process, error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    return subprocess::await(process.pid, seconds * 1000);
}

// Whether Windows' list of installed programs has the game's entry (reg.exe, Wine's own).
bool listedAsInstalled() {
    return runUnderWine(fs::path(CORVANE_WINE_PREFIX) / "drive_c/windows/system32/reg.exe",
                        {"query", UNINSTALL_KEY}, 30) == 0;
}

// Starts the Windows program at `path` in a private X server, checks its window and quits
// it with Esc.
void expectStartsAndQuits(const fs::path& path) {
    ASSERT_TRUE(fs::exists(path)) << path;
    std::string error;
    ASSERT_TRUE(xsession::startServer(error)) << error;
    ASSERT_TRUE(xsession::startProgram(path.string(), error)) << error;
    ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
        << "no window; stderr: " << xsession::capturedStderr();
    EXPECT_EQ(xsession::windowName(), "corvane");
    xsession::tapKey("Escape");
    int32_t status = -1;
    EXPECT_TRUE(xsession::waitExit(xsession::EXIT_MS, status)) << "still running";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(xsession::capturedStderr(), "");
    xsession::stop();
}

// Every Start-menu shortcut named Corvane in the prefix.
int32_t startMenuEntries() {
    int32_t found = 0;
    const fs::path drive = fs::path(CORVANE_WINE_PREFIX) / "drive_c";
    std::error_code error;
    for (fs::recursive_directory_iterator it(drive, error), end; it != end && !error;
         it.increment(error)) {
        const std::string path = it->path().string();
        if (it->path().filename() == "Corvane.lnk" &&
            path.find("Start Menu") != std::string::npos) {
            ++found;
        }
    }
    return found;
}

class WindowsPackages : public ::testing::Test {
  protected:
    void TearDown() override { xsession::stop(); }
};

TEST_F(WindowsPackages, TheZipUnpacksToAProgramThatStarts) {
    const fs::path zip = fs::path(CORVANE_WINDOWS_DIR) / (PACKAGE + ".zip");
    ASSERT_TRUE(fs::exists(zip)) << zip << ": build it with 'make windows-package'";
    const fs::path unpacked = fs::path(CORVANE_WINE_PREFIX).parent_path() / "windows-zip";
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    ASSERT_EQ(subprocess::run({"cmake", "-E", "chdir", unpacked.string(), "cmake", "-E", "tar",
                               "xf", zip.string()},
                              subprocess::environmentWith(nullptr), UNPACK_MS),
              0);
    const fs::path folder = unpacked / PACKAGE;
    for (const char* name : {"corvane.exe", "README.txt", "LICENSE.txt"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    expectStartsAndQuits(folder / "corvane.exe");
    fs::remove_all(unpacked);
}

TEST_F(WindowsPackages, TheInstallerAddsTheGameAndItsUninstallerTakesAllOfItAway) {
    const fs::path setup = fs::path(CORVANE_WINDOWS_DIR) / (PACKAGE + "-setup.exe");
    ASSERT_TRUE(fs::exists(setup)) << setup << ": build it with 'make windows-package'";
    const fs::path folder = fs::path(CORVANE_WINE_PREFIX) / "drive_c/Program Files/Corvane";
    ASSERT_FALSE(fs::exists(folder));
    ASSERT_EQ(startMenuEntries(), 0);

    ASSERT_EQ(runUnderWine(setup, {"/S"}, INSTALL_SECONDS), 0);
    for (const char* name : {"corvane.exe", "README.txt", "LICENSE.txt", "Uninstall.exe"}) {
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
    EXPECT_EQ(startMenuEntries(), 1);
    EXPECT_TRUE(listedAsInstalled()) << "no entry among the installed programs";
    expectStartsAndQuits(folder / "corvane.exe");

    // The uninstaller copies itself away and works from there, so the run returns before
    // it is done: wait for the folder to go, and the Start-menu entry, which went last in a
    // run on a busy machine.
    ASSERT_EQ(runUnderWine(folder / "Uninstall.exe", {"/S"}, INSTALL_SECONDS), 0);
    for (int32_t waited = 0;
         (fs::exists(folder) || startMenuEntries() != 0) && waited < UNINSTALL_WAIT_MS;
         waited += POLL_MS) {
        timing::sleepMs(POLL_MS);
    }
    EXPECT_FALSE(fs::exists(folder)) << "the program's folder is still there";
    EXPECT_EQ(startMenuEntries(), 0);
    EXPECT_FALSE(listedAsInstalled()) << "still listed among the installed programs";
}

}  // namespace
