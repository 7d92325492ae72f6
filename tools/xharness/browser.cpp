#include "tools/xharness/browser.h"

#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "tools/xharness/scratch.h"
#include "tools/xharness/sound_recorder.h"

namespace browser {
namespace {

// Room for the page's heading and line above the canvas.
constexpr const char* CHROMIUM_WINDOW_SIZE = "--window-size=640,740";

// Firefox names its window "<page title> — Mozilla Firefox" (an em dash).
constexpr const char* FIREFOX_TITLE_SUFFIX = " \xE2\x80\x94 Mozilla Firefox";
// WebKitGTK's own small browser, shipped with the engine's library (libwebkit2gtk-4.1-0).
constexpr const char* MINIBROWSER = "/usr/lib/" CORVANE_MULTIARCH "/webkit2gtk-4.1/MiniBrowser";

std::string profile;

// No first-run pages, no prompts and no updates in a fresh Firefox profile, and the page's
// console on the standard output.
void writeFirefoxPreferences(const std::string& folder) {
    std::ofstream prefs(folder + "/user.js");
    for (const char* pref : {
             "\"browser.shell.checkDefaultBrowser\", false",
             "\"browser.startup.homepage_override.mstone\", \"ignore\"",
             "\"browser.aboutwelcome.enabled\", false",
             "\"datareporting.policy.dataSubmissionEnabled\", false",
             "\"toolkit.telemetry.reportingpolicy.firstRun\", false",
             "\"browser.sessionstore.resume_from_crash\", false",
             "\"app.update.enabled\", false",
             "\"devtools.console.stdout.content\", true",
             // Firefox's built-in web-compatibility add-on logs its own lines to the same
             // console output as the page's; none of its interventions are needed here. The
             // pref that turns them off is perform_injections in Firefox ESR 140 and
             // enable_interventions in 153.
             "\"extensions.webcompat.disable_debug_logging\", true",
             "\"extensions.webcompat.perform_injections\", false",
             "\"extensions.webcompat.enable_interventions\", false",
         }) {
        prefs << "user_pref(" << pref << ");\n";
    }
}

// Chromium with a fresh profile in `folder`, then the `own` arguments of its use. As root
// Chromium runs only without its sandbox; nothing in the background reaches for the network.
std::vector<std::string> chromium(const std::string& folder, const std::vector<std::string>& own) {
    std::vector<std::string> command = {"chromium",
                                        "--no-sandbox",
                                        "--user-data-dir=" + folder,
                                        "--no-first-run",
                                        "--no-default-browser-check",
                                        "--password-store=basic",
                                        "--disable-background-networking",
                                        "--disable-component-update"};
    command.insert(command.end(), own.begin(), own.end());
    return command;
}

}  // namespace

std::string freshProfile(const char* stem) {
    removeProfile();
    profile = freshFolder(stem);
    return profile;
}

std::string freshFolder(const char* stem) {
    return scratch::folder(std::string("corvane-") + stem);
}

std::vector<std::string> command(Kind kind, const std::string& address) {
    freshProfile(kind == Kind::Firefox ? "firefox" : kind == Kind::WebKit ? "webkit" : "chromium");
    if (kind == Kind::Firefox) {
        writeFirefoxPreferences(profile);
        return {"firefox-esr", "--no-remote", "--profile", profile, "--kiosk", address};
    }
    if (kind == Kind::WebKit) {
        // Not --private: a private session writes no console line at all. The window takes
        // the whole screen, as Firefox's kiosk window does.
        return {MINIBROWSER, "--full-screen", "--enable-write-console-messages-to-stdout=true",
                address};
    }
    // --test-type keeps the warning bar about the missing sandbox off the page.
    return chromium(profile, {"--test-type", "--disable-features=Translate,MediaRouter",
                              "--window-position=0,0", CHROMIUM_WINDOW_SIZE,
                              "--enable-logging=stderr", "--v=0", "--app=" + address});
}

std::vector<std::string> headlessChromiumCommand(const std::string& folder, double deviceRatio) {
    // No GPU to use.
    return chromium(folder,
                    {"--headless=new", "--disable-gpu", "--disable-sync", "--remote-debugging-pipe",
                     "--force-device-scale-factor=" + std::to_string(deviceRatio), "about:blank"});
}

bool environment(Kind kind, const std::vector<std::string>& gameEnvironment,
                 std::vector<std::string>& environment, std::string& error) {
    // The profile folder is fresh; HOME stays off the tester's own.
    environment = {"HOME=" + profile, "MOZ_CRASHREPORTER_DISABLE=1"};
    if (kind == Kind::WebKit) {
        for (const auto& [variable, folder] :
             {std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"},
              std::pair{"XDG_CONFIG_HOME", "/config"}}) {
            std::error_code failed;
            std::filesystem::create_directory(profile + folder, failed);
            environment.push_back(std::string(variable) + "=" + profile + folder);
        }
    }
    std::string recording;
    bool disk = false;
    for (const std::string& entry : gameEnvironment) {
        disk = disk || entry == "SDL_AUDIODRIVER=disk";
        if (entry.starts_with("SDL_DISKAUDIOFILE=")) {
            recording = entry.substr(std::string_view("SDL_DISKAUDIOFILE=").size());
        }
    }
    recorder::stop();
    if (!disk || recording.empty()) {
        return true;
    }
    const std::string server = recorder::record(recording, error);
    if (server.empty()) {
        return false;
    }
    environment.push_back("PULSE_SERVER=" + server);
    return true;
}

void removeProfile() {
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
        profile.clear();
    }
}

std::string windowTitle(Kind kind, const std::string& pageTitle) {
    return kind == Kind::Firefox ? pageTitle + FIREFOX_TITLE_SUFFIX : pageTitle;
}

std::string pageTitle(const std::string& windowName) {
    // Firefox adds its own name after a dash; Chromium's app window and MiniBrowser show the
    // title alone.
    if (windowName.ends_with(FIREFOX_TITLE_SUFFIX)) {
        return windowName.substr(0,
                                 windowName.size() - std::string_view(FIREFOX_TITLE_SUFFIX).size());
    }
    return windowName;
}

void windowFound(Kind kind, const std::string& displayName, unsigned long window) {
    if (kind != Kind::WebKit) {
        return;
    }
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr) {
        return;
    }
    const int screen = DefaultScreen(display);
    XMoveResizeWindow(display, window, 0, 0,
                      static_cast<unsigned int>(DisplayWidth(display, screen)),
                      static_cast<unsigned int>(DisplayHeight(display, screen)));
    XCloseDisplay(display);
}

}  // namespace browser
