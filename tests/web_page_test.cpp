// What only the page does, in a real browser (the chromium or firefox target) on the test's own
// Xvfb: the end page with its fresh start, a key that its wait must not hold up, and the one
// sentence of each bad start.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "tests/groups.h"
#include "tests/xsession.h"
#include "tools/xharness/browser.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/target.h"
#include "tools/xharness/timing.h"

namespace {

using xsession::Image;

constexpr int32_t CENTRE_CELL = 8;
constexpr int32_t SENTENCE_MS = 5000;
constexpr int32_t POLL_MS = 20;
// The move's pause is 200 ms; the key must act well before a polling wait would let it.
constexpr int32_t KEY_EFFECT_MS = 400;
// A screen whose browser window leaves less room than the whole frame needs.
constexpr int32_t SMALL_SCREEN_HEIGHT = 600;

bool dealt(const Image& image) {
    board::Grid codes{};
    board::Grid outlines{};
    return xsession::readTiles(image, codes, outlines) && readback::full(codes) &&
           board::at(outlines, CENTRE_CELL, CENTRE_CELL) == 1;
}

// Where the canvas was, only the page's background and the end page's text remain.
bool canvasGone(const Image& image) {
    const xsession::Rgb background = {static_cast<uint8_t>(browser::PAGE_BACKGROUND >> 16),
                                      static_cast<uint8_t>(browser::PAGE_BACKGROUND >> 8),
                                      static_cast<uint8_t>(browser::PAGE_BACKGROUND)};
    return image.width == xsession::WINDOW_WIDTH &&
           xsession::pixel(image, xsession::WINDOW_WIDTH - 1, xsession::WINDOW_HEIGHT - 1) ==
               background &&
           xsession::pixel(image, xsession::WINDOW_WIDTH / 2, xsession::WINDOW_HEIGHT / 2) ==
               background;
}

// Waits until the page's console holds `text`; the console as read when it does or not.
bool consoleSays(const std::string& text, std::string& console) {
    const int64_t deadline = timing::nowMs() + SENTENCE_MS;
    for (;;) {
        console = xsession::capturedStdout() + xsession::capturedStderr();
        if (console.find(text) != std::string::npos) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POLL_MS);
    }
}

class WebPage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(xsession::abilities().page) << "registered for the browsers only";
        std::string error;
        ASSERT_TRUE(xsession::startServer(error)) << error;
    }
    void TearDown() override {
        xsession::stop();
        if (!brokenFolder.empty()) {
            std::filesystem::remove_all(brokenFolder);
        }
    }

    void startGame() {
        std::string error;
        ASSERT_TRUE(xsession::startGame(error)) << error;
        ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
            << "no canvas; console: " << xsession::capturedStdout();
        Image image;
        ASSERT_TRUE(xsession::waitForImage(dealt, xsession::SHOW_MS, image));
    }

    // Points at the first tile of `before` with a neighbour alike, waits for its outline,
    // presses, and waits for the board after the move.
    static void makeAMove(const board::Grid& before) {
        const groups::CellList movable = groups::cellsWithAPartner(before);
        ASSERT_FALSE(movable.empty()) << "no two neighbours alike";
        const auto [moveX, moveY] = movable.front();
        xsession::movePointer(readback::cellMiddle(moveX), readback::cellMiddle(moveY));
        Image image;
        ASSERT_TRUE(xsession::waitForImage(
            [&](const Image& shown) {
                board::Grid codes{};
                board::Grid marks{};
                return xsession::readTiles(shown, codes, marks) &&
                       board::at(marks, moveX, moveY) == 1;
            },
            xsession::SHOW_MS, image));
        xsession::click(1);
        ASSERT_TRUE(xsession::waitForImage(
            [](const Image& shown) {
                board::Grid codes{};
                return xsession::readCodes(shown, codes) && !readback::full(codes);
            },
            xsession::SHOW_MS, image))
            << "the move was not made";
    }

    std::string brokenFolder;
};

// The ways out end the program, which leaves no canvas behind: the page says the game has
// ended and offers to play again, which starts the program afresh with a new first frame.
TEST_F(WebPage, TheEndPageReplacesTheCanvasAndPlayAgainStartsAfresh) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    xsession::tapKey("Escape");
    ASSERT_EQ(xsession::exitFault(xsession::EXIT_MS), "");
    Image image;
    ASSERT_TRUE(xsession::waitForImage(canvasGone, xsession::SHOW_MS, image))
        << "the canvas is still shown after the end";

    // The button has the keyboard: Return presses it.
    xsession::tapKey("Return");
    ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS)) << "no canvas after Play again";
    ASSERT_TRUE(xsession::waitForImage(dealt, xsession::SHOW_MS, image))
        << "no first frame after Play again";
}

// A key typed during the pause after a move is queued and cuts the pause short, as on the
// desktop: the page's wait wakes on the key at once (a wait that only polls took up to
// 720 ms in Firefox here).
TEST_F(WebPage, AKeyTypedDuringTheMovePauseTakesEffectAtOnce) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    board::Grid dealt{};
    board::Grid outlines{};
    ASSERT_TRUE(xsession::readTiles(xsession::grab(), dealt, outlines));
    ASSERT_NO_FATAL_FAILURE(makeAMove(dealt));
    Image image;
    // Within the 200 ms pause after the move: "r" brings the deal back.
    const int64_t typed = timing::nowMs();
    xsession::tapKey("r");
    ASSERT_TRUE(xsession::waitForImage(
        [&](const Image& shown) {
            board::Grid codes{};
            return xsession::readCodes(shown, codes) && codes == dealt;
        },
        xsession::SHOW_MS, image));
    EXPECT_LT(timing::nowMs() - typed, KEY_EFFECT_MS);
}

struct BadStart {
    const char* name;
    const char* leftOut;  // the file the served folder lacks; nullptr: opened as a file
    const char* sentence;
};

class BadStarts : public WebPage, public ::testing::WithParamInterface<BadStart> {};

// A start that cannot work says what went wrong and what to do, in one sentence.
TEST_P(BadStarts, SayWhatWentWrongInOneSentence) {
    const BadStart& start = GetParam();
    std::string address;
    std::string error;
    if (start.leftOut == nullptr) {
        address = "file://" + target::pageFolder() + "/index.html";
    } else {
        brokenFolder = xsession::temporaryFile("corvane-page");
        ASSERT_NE(brokenFolder, "");
        std::filesystem::remove(brokenFolder);
        std::filesystem::copy(target::pageFolder(), brokenFolder);
        std::filesystem::remove(brokenFolder + "/" + start.leftOut);
        address = browser::pageAddress(brokenFolder, "/", error);
        ASSERT_NE(address, "") << error;
    }
    ASSERT_TRUE(xsession::startPage(address, error)) << error;
    std::string console;
    EXPECT_TRUE(consoleSays(start.sentence, console)) << "console: " << console;
}

INSTANTIATE_TEST_SUITE_P(
    Page, BadStarts,
    ::testing::Values(
        BadStart{"FromAFilePath", nullptr,
                 "This page cannot run from a file: serve its folder with a web server"},
        BadStart{"WithoutItsWasm", "corvane.wasm",
                 "The game could not be downloaded: check the connection and reload the page."},
        BadStart{"WithoutItsScript", "corvane.js",
                 "The game could not be downloaded: check the connection and reload the page."}),
    [](const ::testing::TestParamInfo<BadStart>& entry) { return std::string(entry.param.name); });

// The page's buttons stand for the keys, for a mouse too: New deal deals, Replay brings the
// deal back after a move, End ends the game as Esc does.
TEST_F(WebPage, TheButtonsDealReplayAndEndAsTheirKeysDo) {
    ASSERT_NO_FATAL_FAILURE(startGame());
    board::Grid first{};
    ASSERT_TRUE(xsession::readCodes(xsession::grab(), first));
    const std::vector<std::array<int32_t, 2>> buttons = xsession::windowButtons();
    ASSERT_EQ(buttons.size(), 3U) << "New deal, Replay and End under the canvas";
    const auto press = [](const std::array<int32_t, 2>& button) {
        xsession::movePointer(button[0], button[1]);
        xsession::click(1);
    };
    const auto boardOtherThan = [](const board::Grid& before, board::Grid& now) {
        Image image;
        return xsession::waitForImage(
            [&](const Image& shown) {
                return xsession::readCodes(shown, now) && readback::full(now) && now != before;
            },
            xsession::SHOW_MS, image);
    };

    board::Grid dealt{};
    press(buttons[0]);
    ASSERT_TRUE(boardOtherThan(first, dealt)) << "New deal dealt no other board";

    ASSERT_NO_FATAL_FAILURE(makeAMove(dealt));
    Image image;

    press(buttons[1]);
    ASSERT_TRUE(xsession::waitForImage(
        [&](const Image& shown) {
            board::Grid codes{};
            return xsession::readCodes(shown, codes) && codes == dealt;
        },
        xsession::SHOW_MS, image))
        << "Replay did not bring the deal back";

    press(buttons[2]);
    ASSERT_EQ(xsession::exitFault(xsession::EXIT_MS), "");
    ASSERT_TRUE(xsession::waitForImage(canvasGone, xsession::SHOW_MS, image))
        << "the canvas is still shown after End";
}

// In a browser window too small for the whole frame at one pixel a frame pixel, the page
// shows it smaller, in whole quarters, with the buttons under it, all inside the window.
TEST_F(WebPage, InASmallWindowTheFrameFitsSmallerWithItsButtons) {
    xsession::stop();
    std::string error;
    ASSERT_TRUE(xsession::startServer(error, SMALL_SCREEN_HEIGHT)) << error;
    ASSERT_TRUE(xsession::startGame(error)) << error;
    int32_t quarters = 0;
    ASSERT_TRUE(xsession::findFrameAtAnyScale(xsession::SHOW_MS, quarters))
        << "no whole canvas at any scale; console: " << xsession::capturedStdout();
    EXPECT_LT(quarters, 4);
    EXPECT_GE(quarters, 2) << "smaller than the room calls for";
    // The one scale start.js gives the room each browser's window leaves on this screen:
    // Firefox ESR's window leaves the page less of it than MiniBrowser's.
    EXPECT_EQ(quarters, target::current().program == target::Program::Firefox ? 2 : 3);
    EXPECT_EQ(xsession::windowButtons().size(), 3U) << "the buttons are not all shown under it";
    EXPECT_EQ(xsession::capturedStderr(), "");
}

}  // namespace
