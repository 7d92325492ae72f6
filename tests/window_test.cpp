// The real game in a private X server: what its window shows, and how it answers the
// keyboard, the mouse, the window manager and a missing or vanishing display.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "screen/palette.h"
#include "screen/surface.h"
#include "tests/groups.h"
#include "tests/window_helpers.h"
#include "tests/xsession.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/timing.h"

namespace {

using xsession::Image;
using xsession::Rgb;

constexpr int32_t SCREEN_WIDTH = 1024;
constexpr int32_t SCREEN_HEIGHT = 768;
constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t CENTRE_PIXEL = 243;
constexpr int32_t CENTRE_CELL = 8;
constexpr int32_t SERVER_GONE_MS = 1000;
constexpr int32_t POINTER_POLL_MS = 5;
constexpr int32_t EXIT_RUNS = 5;  // exits once in a while failed with an X error

// The board as read back: each cell's code and its outline.
struct Cells {
    board::Grid codes{};
    board::Grid outlines{};
};

using readback::cellMiddle;

int32_t colour(const Cells& cells, int32_t x, int32_t y) {
    return board::at(cells.codes, x, y);
}

bool outlined(const Cells& cells, int32_t x, int32_t y) {
    return board::at(cells.outlines, x, y) == 1;
}

// Waits until the window shows a readable board for which `holds` is true.
template <typename Predicate>
bool waitForBoard(Predicate holds, Cells& cells) {
    Image image;
    return xsession::waitForImage(
        [&](const Image& shown) {
            return xsession::readTiles(shown, cells.codes, cells.outlines) && holds(cells);
        },
        xsession::SHOW_MS, image);
}

// What the game prints when it cannot reach the display at start.
const std::string NO_DISPLAY_LINE = "corvane: cannot open the window: cannot open the X display\n";

// Waits until the X server reports the pointer at (x, y) of the client area; the last
// position read goes to (atX, atY).
bool pointerAt(int32_t x, int32_t y, int32_t& atX, int32_t& atY) {
    const int64_t deadline = timing::nowMs() + xsession::SHOW_MS;
    for (;;) {
        if (xsession::pointerPosition(atX, atY) && atX == x && atY == y) {
            return true;
        }
        if (timing::nowMs() >= deadline) {
            return false;
        }
        timing::sleepMs(POINTER_POLL_MS);
    }
}

// A failure to reach the display ends the game with status 1 and one of `lines` alone on
// stderr.
void expectStatusOneAndLine(int32_t status, const std::vector<std::string>& lines) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(xsession::capturedStdout(), "");
    const std::string errors = xsession::capturedStderr();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), errors) != lines.end()) << errors;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xsession::startServer(error)) << error;
    }
    void TearDown() override { xsession::stop(); }

    // Starts the game and waits for its first turn: a full board with the group under the
    // centred pointer outlined.
    void startGame(Cells& cells) {
        std::string error;
        ASSERT_TRUE(xsession::startGame(error)) << error;
        ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
            << "no window; stderr: " << xsession::capturedStderr();
        ASSERT_TRUE(waitForBoard(
            [](const Cells& shown) {
                return readback::full(shown.codes) && outlined(shown, CENTRE_CELL, CENTRE_CELL);
            },
            cells));
    }
};

TEST_F(WindowTest, OpensCentredWithTheTitleLineAndTheCentreGroupOutlined) {
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));

    EXPECT_EQ(xsession::windowName(), "corvane");
    int32_t width = 0;
    int32_t height = 0;
    xsession::clientSize(width, height);
    EXPECT_EQ(width, xsession::WINDOW_WIDTH);
    EXPECT_EQ(height, xsession::WINDOW_HEIGHT);
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    ASSERT_TRUE(xsession::pointerPosition(pointerX, pointerY));
    EXPECT_EQ(pointerX, CENTRE_PIXEL);
    EXPECT_EQ(pointerY, CENTRE_PIXEL);

    const board::Grid group = groups::wholeGroup(cells.codes, CENTRE_CELL, CENTRE_CELL);
    for (int32_t x = 1; x <= N; ++x) {
        for (int32_t y = 1; y <= N; ++y) {
            EXPECT_EQ(board::at(cells.outlines, x, y), board::at(group, x, y))
                << "cell " << x << ", " << y;
        }
    }

    // The title line as the surface draws it, in the palette's colours.
    surface::openFrame(xsession::WINDOW_WIDTH, xsession::WINDOW_HEIGHT);
    surface::clearScreen();
    surface::setColours(10, 0);
    surface::locate(73, 1);
    surface::printText(std::string(60, static_cast<char>(196)));
    surface::locate(73, 1);
    surface::printText(" Corvane ");
    surface::locate(73, 42);
    surface::printText(" a puzzle of colours");
    const Image image = xsession::grab();
    ASSERT_EQ(image.width, xsession::WINDOW_WIDTH);
    int32_t wrong = 0;
    for (int32_t y = 576; y <= 583; ++y) {
        for (int32_t x = 0; x < xsession::WINDOW_WIDTH; ++x) {
            const uint8_t index = surface::frame()[y * xsession::WINDOW_WIDTH + x];
            const Rgb expected = {surface::DEFAULT_PALETTE[index][0],
                                  surface::DEFAULT_PALETTE[index][1],
                                  surface::DEFAULT_PALETTE[index][2]};
            if (xsession::pixel(image, x, y) != expected && wrong++ == 0) {
                ADD_FAILURE() << "first wrong title pixel at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowTest, SpaceDealsAnotherBoardAndRBringsItBackAfterAMove) {
    Cells first{};
    ASSERT_NO_FATAL_FAILURE(startGame(first));

    xsession::tapKey("space");
    Cells dealt{};
    ASSERT_TRUE(waitForBoard(
        [&](const Cells& shown) {
            return readback::full(shown.codes) && shown.codes != first.codes;
        },
        dealt));

    // A move empties cells, so that the replay has something to bring back.
    const groups::CellList movable = groups::cellsWithAPartner(dealt.codes);
    ASSERT_FALSE(movable.empty()) << "no two neighbours alike";
    const auto [moveX, moveY] = movable.front();
    xsession::movePointer(cellMiddle(moveX), cellMiddle(moveY));
    Cells shown{};
    ASSERT_TRUE(waitForBoard([&](const Cells& c) { return outlined(c, moveX, moveY); }, shown));
    xsession::click(1);
    ASSERT_TRUE(waitForBoard([](const Cells& c) { return !readback::full(c.codes); }, shown));

    xsession::tapKey("r");
    ASSERT_TRUE(waitForBoard([&](const Cells& c) { return c.codes == dealt.codes; }, shown));
}

// On a bare server the game places its window itself, centred on the screen; a desktop
// places it by its own rules, and a browser places the page's canvas.
TEST_F(WindowTest, OnABareServerTheWindowOpensCentred) {
    ASSERT_TRUE(xsession::abilities().ownWindow) << "registered for bare servers only";
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));
    int32_t left = 0;
    int32_t top = 0;
    xsession::clientOrigin(left, top);
    EXPECT_EQ(left, (SCREEN_WIDTH - xsession::WINDOW_WIDTH) / 2);
    EXPECT_EQ(top, (SCREEN_HEIGHT - xsession::WINDOW_HEIGHT) / 2);
}

// A replay warps the pointer back to the centre tile. Under weston the warp moves only
// XWayland's pointer and a page cannot warp: desktop_test checks that the game follows the
// pointer the player sees there.
// An idle game sleeps until an event comes, yet a focus on PointerRoot (keys to the window
// under the pointer) is no focus change to SDL at all: it queues nothing. With the pointer
// at rest on the centre group, the outline must go when another window takes the keyboard,
// and come back when the game has it again: given back to the window, which SDL reports,
// and on PointerRoot, which the game must notice itself.
void expectOutlineFollowsTheFocus(void (*giveBack)()) {
    Cells cells{};
    ASSERT_TRUE(xsession::openOtherWindow());
    xsession::focusOtherWindow();
    EXPECT_TRUE(waitForBoard(
        [](const Cells& shown) { return !outlined(shown, CENTRE_CELL, CENTRE_CELL); }, cells))
        << "the outline stayed after the focus went";
    giveBack();
    EXPECT_TRUE(waitForBoard(
        [](const Cells& shown) { return outlined(shown, CENTRE_CELL, CENTRE_CELL); }, cells))
        << "the outline did not come back with the focus";
}

TEST_F(WindowTest, OnABareServerTheOutlineFollowsTheFocusGivenBack) {
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));
    expectOutlineFollowsTheFocus(xsession::focusGame);
}

TEST_F(WindowTest, OnABareServerTheOutlineFollowsTheFocusOnPointerRoot) {
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));
    expectOutlineFollowsTheFocus(xsession::focusPointerRoot);
}

TEST_F(WindowTest, WhereWarpsMoveThePointerAReplayPutsItOnTheCentreTile) {
    ASSERT_TRUE(xsession::abilities().warps) << "registered where the warp moves the pointer";
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));
    const int32_t cornerX = cellMiddle(N);
    const int32_t cornerY = cellMiddle(N);
    xsession::movePointer(cornerX, cornerY);
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    ASSERT_TRUE(pointerAt(cornerX, cornerY, pointerX, pointerY))
        << "the pointer is at " << pointerX << ", " << pointerY;
    xsession::tapKey("r");
    EXPECT_TRUE(pointerAt(CENTRE_PIXEL, CENTRE_PIXEL, pointerX, pointerY))
        << "the pointer is at " << pointerX << ", " << pointerY;
}

enum class WayOut : int32_t { EscapeKey, RightButton, CloseBoxThenEscape };

class ExitTest : public WindowTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(ExitTest, EndsWithStatusZeroAndABlankConsole) {
    for (int32_t run = 0; run < EXIT_RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Cells cells{};
        ASSERT_NO_FATAL_FAILURE(startGame(cells));
        switch (GetParam()) {
            case WayOut::EscapeKey:
                xsession::tapKey("Escape");
                break;
            case WayOut::RightButton:
                xsession::click(3);
                break;
            case WayOut::CloseBoxThenEscape: {
                xsession::requestClose();
                // Still playing after the close request: the outline follows the pointer to
                // a group apart from the centre's.
                int32_t otherX = 1;
                const int32_t centre = colour(cells, CENTRE_CELL, CENTRE_CELL);
                while (otherX < N && colour(cells, otherX, 1) == centre) {
                    ++otherX;
                }
                ASSERT_NE(colour(cells, otherX, 1), centre);
                xsession::movePointer(cellMiddle(otherX), cellMiddle(1));
                Cells shown{};
                ASSERT_TRUE(waitForBoard(
                    [&](const Cells& c) {
                        return outlined(c, otherX, 1) && !outlined(c, CENTRE_CELL, CENTRE_CELL);
                    },
                    shown));
                EXPECT_TRUE(xsession::running());
                xsession::tapKey("Escape");
                break;
            }
        }
        ASSERT_EQ(xsession::exitFault(xsession::EXIT_MS), "");
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, ExitTest,
                         ::testing::Values(WayOut::EscapeKey, WayOut::RightButton,
                                           WayOut::CloseBoxThenEscape),
                         [](const ::testing::TestParamInfo<WayOut>& entry) {
                             switch (entry.param) {
                                 case WayOut::EscapeKey:
                                     return std::string("EscapeKey");
                                 case WayOut::RightButton:
                                     return std::string("RightButton");
                                 case WayOut::CloseBoxThenEscape:
                                     return std::string("CloseBoxThenEscape");
                             }
                             return std::string();
                         });

TEST_F(WindowTest, SaysWhyInOneLineAndEndsWithStatusOneWhenTheXServerGoes) {
    ASSERT_TRUE(xsession::abilities().displayFaults)
        << "registered where the display is the game's";
    Cells cells{};
    ASSERT_NO_FATAL_FAILURE(startGame(cells));
    // What the game may print depends on the desktop, which goes with the server.
    const std::vector<std::string> lines = window_helpers::displayGoneLines();
    xsession::killServer();
    int32_t status = -1;
    ASSERT_TRUE(xsession::waitExit(SERVER_GONE_MS, status)) << "still running";
    expectStatusOneAndLine(status, lines);
}

struct NoDisplay {
    const char* name;
    const char* display;  // nullptr: DISPLAY unset
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplay> {
  protected:
    void TearDown() override { xsession::stop(); }
};

TEST_P(NoDisplayTest, SaysWhyInOneLineAndEndsWithStatusOne) {
    ASSERT_TRUE(xsession::abilities().displayFaults)
        << "registered where the display is the game's";
    std::string error;
    ASSERT_TRUE(xsession::startGameWithDisplay(GetParam().display, error)) << error;
    int32_t status = -1;
    ASSERT_TRUE(xsession::waitExit(xsession::EXIT_MS, status)) << "still running";
    expectStatusOneAndLine(status, {NO_DISPLAY_LINE});
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         ::testing::Values(NoDisplay{"Unset", nullptr},
                                           NoDisplay{"Unreachable", ":9999"}),
                         [](const ::testing::TestParamInfo<NoDisplay>& entry) {
                             return std::string(entry.param.name);
                         });

}  // namespace
