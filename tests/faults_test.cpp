// Faults of the environment: no sound device (on the scripted host, and for real through a
// whole game to its panel and on to the next, with the program given an audio system that
// has no device), and the termination signals.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "control/control.h"
#include "screen/surface.h"
#include "tests/fixtures.h"
#include "tests/groups.h"
#include "tests/scripted_host.h"
#include "tests/window_helpers.h"
#include "tests/xsession.h"
#include "tools/xharness/readback.h"

namespace {

using xsession::Image;

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t SIGNAL_MS = 1000;
constexpr int32_t BEEP_MS = 250;
constexpr int32_t BEEP_GIVE_UP_MS = 1000;  // a tone whose end is never reported
constexpr int32_t MOVE_PAUSE_MS = 200;
constexpr int32_t LONGEST_PRESS_MS = 150;  // a press held this long ends within the move's pause
constexpr int32_t UNSEEN_CLICK_MS = 2000;  // a click not acted on by then was not seen
constexpr int32_t CLICK_TRIES = 3;
constexpr int32_t START_PAUSE_MS = 200;

TEST(NoSoundDevice, TheBeepIsASilentQuarterSecondAndPlayGoesOn) {
    script::reset();
    script::setSound(false);
    fixtures::resetProgramState();
    control::startUp();
    fixtures::setBoard({"bbm"});  // one move left
    script::moveTo(board::cellToPixel(1) + 10, board::cellToPixel(N) + 10);
    control::playIteration();

    const int64_t pressedAt = script::now();
    script::press(surface::BUTTON_LEFT);
    script::after(100);
    script::release(surface::BUTTON_LEFT);
    script::after(MOVE_PAUSE_MS + 100);  // pressed again while the beep would sound
    script::press(surface::BUTTON_LEFT);
    const board::Grid lastDeal = board::SavedDeal;
    control::playIteration();

    ASSERT_EQ(script::tones().size(), 1U);
    EXPECT_EQ(script::tones()[0].startMs, pressedAt + MOVE_PAUSE_MS);
    // The panel's wait began only after the full silent quarter second; the new game's
    // start pause follows.
    EXPECT_EQ(script::now(), pressedAt + MOVE_PAUSE_MS + BEEP_MS + START_PAUSE_MS);
    EXPECT_NE(board::SavedDeal, lastDeal);
    EXPECT_EQ(board::Board, board::SavedDeal);
    EXPECT_EQ(board::score, 0);

    script::release(surface::BUTTON_LEFT);
    script::moveTo(board::cellToPixel(1) + 10, board::cellToPixel(1) + 10);
    control::playIteration();  // the new game plays: the corner group is outlined
    EXPECT_EQ(surface::frame()[static_cast<size_t>((board::BOARD_MARGIN + readback::RING) *
                                                       xsession::WINDOW_WIDTH +
                                                   board::BOARD_MARGIN + readback::RING)],
              board::at(board::Board, 1, 1) + 32);
}

// ---- The real binary ----

// The board the window shows, unless the game-over panel covers it.
bool readBoard(const Image& image, board::Grid& codes) {
    return !xsession::panelShown(image) && xsession::readCodes(image, codes);
}

void expectBlankConsole(const char* when) {
    EXPECT_EQ(xsession::capturedStdout(), "") << when;
    EXPECT_EQ(xsession::capturedStderr(), "") << when;
}

class RealFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xsession::startServer(error)) << error;
        ASSERT_TRUE(xsession::startGameWithoutSoundDevice(error)) << error;
        ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
            << "stderr: " << xsession::capturedStderr();
        Image image;
        ASSERT_TRUE(xsession::waitForImage(
            [&](const Image& shown) { return readBoard(shown, codes) && readback::full(codes); },
            xsession::SHOW_MS, image))
            << "no board";
    }
    void TearDown() override { xsession::stop(); }

    board::Grid codes{};
};

// Without a sound device the game's only sound must neither print nor hold the game up.
TEST_F(RealFaults, WithoutASoundCardAWholeGameEndsSilentlyInThePanelAndAnotherFollows) {
    int32_t moves = 0;
    while (groups::hasMoves(codes)) {
        const window_helpers::Cell largest = window_helpers::largestGroup(codes);
        const int32_t x = largest.x;
        const int32_t y = largest.y;
        ASSERT_LT(moves++, N * N / 2) << "more moves than pairs of tiles";
        const int32_t code = board::at(codes, x, y);
        xsession::movePointer(board::cellToPixel(x) + 14, board::cellToPixel(y) + 14);
        Image image;
        ASSERT_TRUE(xsession::waitForImage(
            [&](const Image& shown) {
                return xsession::pixel(shown, board::cellToPixel(x) + readback::RING,
                                       board::cellToPixel(y) + readback::RING) ==
                       xsession::TILE_OUTLINE[static_cast<size_t>((code - board::colourCode(1)) /
                                                                  4)];
            },
            xsession::SHOW_MS, image))
            << "no outline on move " << moves;
        // The board the move leaves, not just any other: a frame read while the window is
        // still being drawn would send the next move to a group that is not there.
        const board::Grid expected = window_helpers::afterMove(
            codes, window_helpers::groupOf(codes, window_helpers::Cell{x, y}));
        // The game sees button levels only, and a busy browser may hand over a quick click's
        // press and release in one go: the press is held until the move shows, yet at most
        // for most of the pause after a move, so that a slow look cannot make it two moves.
        // A click the game never saw leaves the board as it was, and is made again.
        board::Grid after{};
        const auto moved = [&](const Image& shown) {
            return xsession::panelShown(shown) || (readBoard(shown, after) && after == expected);
        };
        bool done = false;
        for (int32_t click = 0; click < CLICK_TRIES && !done; ++click) {
            xsession::pressButton(1);
            done = xsession::waitForImage(moved, LONGEST_PRESS_MS, image);
            xsession::releaseButton(1);
            done = done || xsession::waitForImage(moved, UNSEEN_CLICK_MS, image);
            if (!done && after != codes) {
                break;
            }
        }
        ASSERT_TRUE(done || xsession::waitForImage(moved, xsession::SHOW_MS, image))
            << "move " << moves << " did not leave the board it should; it shows "
            << (after == codes ? "the board before the move" : "another board");
        if (xsession::panelShown(image)) {
            break;
        }
        codes = expected;
    }

    Image image;
    ASSERT_TRUE(xsession::waitForImage(xsession::panelShown, xsession::SHOW_MS, image))
        << "no panel after " << moves << " moves";
    const auto panelAt = std::chrono::steady_clock::now();
    expectBlankConsole("at the game-over panel");

    // Held until the new game shows, so that the press is seen even while the beep's wait
    // lasts; below the board, where the new game's first turn marks nothing to remove.
    xsession::movePointer(xsession::WINDOW_WIDTH / 2, xsession::WINDOW_HEIGHT - 40);
    xsession::pressButton(1);
    const bool dealt = xsession::waitForImage(
        [&](const Image& shown) { return readBoard(shown, codes) && readback::full(codes); },
        xsession::SHOW_MS, image);
    const auto dealtAt = std::chrono::steady_clock::now();
    xsession::releaseButton(1);
    ASSERT_TRUE(dealt) << "no new game after the panel";
    // The silent beep holds the panel for its quarter second, and at worst for the tone's
    // give-up time, never for a device's time-outs. The gap also holds the frames' way to the
    // screen, which a loaded machine slows.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(dealtAt - panelAt).count(),
              BEEP_GIVE_UP_MS + BEEP_MS);
    EXPECT_TRUE(xsession::running());
    expectBlankConsole("in the next game");

    xsession::tapKey("Escape");
    EXPECT_EQ(xsession::exitFault(xsession::EXIT_MS), "") << "after Esc";
}

class Signals : public RealFaults, public ::testing::WithParamInterface<int> {};

TEST_P(Signals, EndTheGameAtOnceAndSilently) {
    ASSERT_TRUE(xsession::abilities().signals) << "registered where the game gets signals";
    ASSERT_TRUE(xsession::signalGame(GetParam()));
    int32_t status = -1;
    ASSERT_TRUE(xsession::waitExit(SIGNAL_MS, status)) << "still running after a second";
    // No handler of the game's own: the signal's default action ends the process.
    EXPECT_EQ(status, 128 + GetParam());
    expectBlankConsole("after the signal");
}

INSTANTIATE_TEST_SUITE_P(Terminations, Signals, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& entry) {
                             return std::string(entry.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace
