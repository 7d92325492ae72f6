// The real game as a native Wayland client under sway, with no X display anywhere: at output
// scales 1 and 2, its window, its frame as exact blocks of the output's pixels, the pointer
// and keys as the compositor delivers them, deals and replays by the real pointer (a Wayland
// client cannot warp it), the ways out, a lost compositor and a start with no display. The
// board is read back from screenshots and checked against what the board code computes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "control/control.h"
#include "tests/wayland_session.h"
#include "tests/window_helpers.h"
#include "tools/xharness/readback.h"
#include "tools/xharness/timing.h"

namespace {

using readback::cellMiddle;
using wayland_session::Compositor;
using window_helpers::Cell;
using window_helpers::hover;
using window_helpers::Play;
using Image = xserver::Image;

constexpr int32_t FRAME_WIDTH = control::WINDOW_WIDTH;
constexpr int32_t FRAME_HEIGHT = control::WINDOW_HEIGHT;
constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t CENTRE_CELL = 8;
constexpr int32_t TONE_OVER_MS = 1000;  // the game-over beep lasts 250 ms

struct Run {
    const char* name;
    Compositor compositor;
    int32_t scale;
};

// Where the frame is checked, and where the game is played: sway's headless back end offers
// no input devices, and only sway is driven (wayland_session.h).
constexpr Run FRAME_RUNS[] = {
    {"SwayHeadless1", Compositor::SwayHeadless, 1}, {"SwayHeadless2", Compositor::SwayHeadless, 2},
    {"SwayOnX11_1", Compositor::SwayOnX11, 1},      {"SwayOnX11_2", Compositor::SwayOnX11, 2},
    {"WestonOnX11_1", Compositor::WestonOnX11, 1},  {"WestonOnX11_2", Compositor::WestonOnX11, 2}};
constexpr Run PLAY_RUNS[] = {{"SwayOnX11_1", Compositor::SwayOnX11, 1},
                             {"SwayOnX11_2", Compositor::SwayOnX11, 2}};

std::string runName(const ::testing::TestParamInfo<Run>& run) {
    return run.param.name;
}

readback::Pixels pixelsOf(const Image& frame) {
    return [&frame](int32_t x, int32_t y) { return xserver::pixel(frame, x, y); };
}

// "" when the frame shows `play` exactly, else the first difference.
std::string mismatch(const Image& frame, const Play& play) {
    if (frame.width != FRAME_WIDTH || frame.height != FRAME_HEIGHT) {
        return "the frame reads " + std::to_string(frame.width) + " x " +
               std::to_string(frame.height);
    }
    return window_helpers::mismatch(pixelsOf(frame), play);
}

// The first frame pixel whose colour is none of the palette's, as a scaled copy that smooths
// would show; "" where there is none.
std::string offPalette(const Image& frame) {
    std::set<uint32_t> palette;
    for (int32_t index = 0; index < 256; ++index) {
        palette.insert(readback::paletteRgb(index));
    }
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            if (palette.count(xserver::pixel(frame, x, y)) == 0) {
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    return "";
}

bool hasMoves(const board::Grid& codes) {
    board::Board = codes;
    return board::hasMoves();
}

void pointAt(Cell cell) {
    wayland_session::movePointer(cellMiddle(cell.x), cellMiddle(cell.y));
}

// Waits for a full board other than `other` with the group under `pointer` outlined, as a
// deal shows it where the pointer stays put; true with its codes.
bool waitForDeal(const board::Grid& other, Cell pointer, board::Grid& codes) {
    Image last;
    return wayland_session::waitForFrame(
        [&](const Image& frame) {
            board::Grid outlines{};
            return readback::readTiles(pixelsOf(frame), codes, outlines) && readback::full(codes) &&
                   codes != other && outlines == window_helpers::groupOf(codes, pointer);
        },
        wayland_session::SHOW_MS, last);
}

class WaylandSession : public ::testing::TestWithParam<Run> {
  public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(
            wayland_session::startCompositor(GetParam().compositor, GetParam().scale, error))
            << error;
    }
    void TearDown() override { wayland_session::stop(); }

    // Waits until the frame shows `play`; on time-out says what differs.
    static ::testing::AssertionResult shows(const Play& play) {
        Image last;
        if (wayland_session::waitForFrame(
                [&](const Image& frame) { return mismatch(frame, play).empty(); },
                wayland_session::SHOW_MS, last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << mismatch(last, play);
    }

    // Starts the game with the pointer outside where its window will be, and reads the deal
    // once it is drawn: a full board with the group of the top-left cell outlined, as the
    // pointer outside reads as (-1, -1), which the board maps to that cell. No warp moved the
    // pointer to the centre.
    static void startGame(Play& play) {
        wayland_session::movePointerOff();
        std::string error;
        ASSERT_TRUE(wayland_session::startGame(error)) << error;
        ASSERT_TRUE(wayland_session::findWindow(wayland_session::SHOW_MS))
            << "no window; stderr: " << wayland_session::capturedStderr();
        Image last;
        std::string difference = "no frame read";
        const bool dealt = wayland_session::waitForFrame(
            [&](const Image& frame) {
                play = {};
                if (!readback::readCodes(pixelsOf(frame), play.codes) ||
                    !readback::full(play.codes)) {
                    return false;
                }
                hover(play, {1, 1});
                difference = mismatch(frame, play);
                return difference.empty();
            },
            wayland_session::SHOW_MS, last);
        ASSERT_TRUE(dealt) << "no dealt board with the top-left group outlined: " << difference;
    }

    // Points at `cell` and waits for its outline and info text.
    static void pointAndCheck(Play& play, Cell cell) {
        pointAt(cell);
        hover(play, cell);
        ASSERT_TRUE(shows(play)) << "hovering " << cell.x << ", " << cell.y;
    }

    // A left press on the outlined group, then the pointer on `next` during the pause after
    // the move: the group goes and the group under `next` is outlined.
    static void pressAndCheck(Play& play, Cell next) {
        ASSERT_GE(play.infoSize, 2);
        wayland_session::click("button1");
        pointAt(next);
        window_helpers::removeOutlined(play);
        hover(play, next);
        ASSERT_TRUE(shows(play)) << "after the move, pointing at " << next.x << ", " << next.y;
    }

    // The game ends with status 0 and has printed nothing in all its play.
    static void expectQuietEnd() {
        EXPECT_EQ(wayland_session::waitExit(wayland_session::EXIT_MS), 0);
        EXPECT_EQ(wayland_session::capturedStdout(), "");
        EXPECT_EQ(wayland_session::capturedStderr(), "");
    }
};

using WaylandFrame = WaylandSession;
using WaylandPlay = WaylandSession;

// The title and the window's size where the compositor tells them (sway). Under weston the
// kiosk shell puts the window at the output's corner, where the frame must then show: a
// larger window (as a fullscreen one) would show it there too, so there only the frame and
// the pointer reading as outside it say that the window holds the frame alone.
TEST_P(WaylandFrame, TheWindowShowsTheFrameAsExactBlocksOfTheOutputsPixels) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));

    std::string title;
    int32_t width = 0;
    int32_t height = 0;
    if (wayland_session::windowFacts(title, width, height)) {
        EXPECT_EQ(title, "corvane");
        EXPECT_EQ(width, FRAME_WIDTH);
        EXPECT_EQ(height, FRAME_HEIGHT);
    }
    const Image device = wayland_session::grabDeviceClient();
    EXPECT_EQ(device.width, FRAME_WIDTH * GetParam().scale);
    EXPECT_EQ(device.height, FRAME_HEIGHT * GetParam().scale);
    Image frame;
    int32_t badX = 0;
    int32_t badY = 0;
    ASSERT_TRUE(wayland_session::grabFrame(frame, badX, badY))
        << "frame pixel " << badX << ", " << badY << " is no exact block";
    EXPECT_EQ(offPalette(frame), "");
    EXPECT_EQ(mismatch(frame, play), "");
    EXPECT_TRUE(wayland_session::running());
    EXPECT_EQ(wayland_session::capturedStdout(), "");
    EXPECT_EQ(wayland_session::capturedStderr(), "");
}

// Dragged to a monitor of another scale, the window keeps its size in logical units and the
// frame shows there whole, as exact blocks of that output's pixels. (sway's pixman renderer
// scales a buffer of another scale without smoothing, so the blocks would be exact there
// even if the buffer kept its old scale; weston, which smooths, shows that at scale 2.)
TEST(WaylandOutputs, TheFrameFollowsTheScaleOfTheOutputItMovesTo) {
    std::string error;
    ASSERT_TRUE(wayland_session::startCompositor(Compositor::SwayHeadless, 1, error)) << error;
    Play play;
    ASSERT_NO_FATAL_FAILURE(WaylandSession::startGame(play));
    ASSERT_TRUE(wayland_session::moveToNewOutput(2));

    Image frame;
    EXPECT_TRUE(wayland_session::waitForFrame(
        [&](const Image& shown) { return mismatch(shown, play).empty(); }, wayland_session::SHOW_MS,
        frame))
        << mismatch(frame, play);
    const Image device = wayland_session::grabDeviceClient();
    EXPECT_EQ(device.width, FRAME_WIDTH * 2);
    EXPECT_EQ(device.height, FRAME_HEIGHT * 2);
    EXPECT_EQ(offPalette(frame), "");
    EXPECT_EQ(wayland_session::capturedStderr(), "");
    wayland_session::stop();
}

INSTANTIATE_TEST_SUITE_P(Compositors, WaylandFrame, ::testing::ValuesIn(FRAME_RUNS), runName);

TEST_P(WaylandPlay, TheOutlineFollowsThePointerAndAPressRemovesTheGroupUnderIt) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    const Cell largest = window_helpers::largestGroup(play.codes);
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, {1, N}));
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, {N, 1}));
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, largest));
    ASSERT_NO_FATAL_FAILURE(pressAndCheck(play, largest));
    wayland_session::tapKey("Escape");
    expectQuietEnd();
}

// Where a warp moves no pointer, a deal and a replay outline the group under the pointer the
// player sees, and remove nothing there until a new press.
TEST_P(WaylandPlay, SpaceAndRDealAndReplayByTheRealPointer) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    const Cell aside = {3, 12};  // away from the centre, where a warp would have put it
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, aside));

    wayland_session::tapKey("space");
    board::Grid dealt{};
    ASSERT_TRUE(waitForDeal(play.codes, aside, dealt)) << "no new deal outlined at the pointer";
    play = {};
    play.codes = dealt;
    const Cell target = window_helpers::largestGroup(dealt, {CENTRE_CELL, CENTRE_CELL});
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, target));
    ASSERT_NO_FATAL_FAILURE(pressAndCheck(play, target));

    // The deal comes back whole, outlined where the pointer rests; the score line keeps the
    // old score until the next move.
    wayland_session::tapKey("r");
    play.codes = dealt;
    hover(play, target);
    ASSERT_TRUE(shows(play)) << "after the replay";
    wayland_session::tapKey("Escape");
    expectQuietEnd();
}

// Largest group first until no move is left: the panel, which waits for a button, and the
// right button quits, nothing printed. (The X11 layer records the beep.)
TEST_P(WaylandPlay, AWholeGameEndsWithThePanelAndTheRightButtonQuits) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, window_helpers::largestGroup(play.codes)));
    int32_t moves = 1;
    for (; hasMoves(window_helpers::afterMove(play.codes, play.marks)); ++moves) {
        SCOPED_TRACE("move " + std::to_string(moves));
        ASSERT_LT(moves, N * N / 2) << "more moves than pairs of tiles";
        ASSERT_NO_FATAL_FAILURE(pressAndCheck(
            play, window_helpers::largestGroup(window_helpers::afterMove(play.codes, play.marks))));
    }

    // The last move: the board without an outline, the final score line and the panel.
    ASSERT_GE(play.infoSize, 2);
    wayland_session::click("button1");
    window_helpers::removeOutlined(play);
    hover(play, {0, 0});
    play.panel = true;
    ASSERT_TRUE(shows(play)) << "the end of the game after " << moves << " moves";
    // The press comes after the beep's time, as the X11 layer presses after the whole tone.
    timing::sleepMs(TONE_OVER_MS);
    EXPECT_TRUE(wayland_session::running()) << "the panel waits for a button";
    wayland_session::click("button3");
    expectQuietEnd();
}

// The close box is ignored; the right button quits at once.
TEST_P(WaylandPlay, TheCloseBoxIsIgnoredAndTheRightButtonQuits) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    ASSERT_TRUE(wayland_session::requestClose());
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, {CENTRE_CELL, CENTRE_CELL}));
    EXPECT_TRUE(wayland_session::running());
    wayland_session::click("button3");
    expectQuietEnd();
}

TEST_P(WaylandPlay, ALostCompositorEndsTheGameWithOneLine) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    wayland_session::killCompositor();
    EXPECT_EQ(wayland_session::waitExit(wayland_session::EXIT_MS), 1);
    EXPECT_EQ(wayland_session::capturedStdout(), "");
    EXPECT_EQ(wayland_session::capturedStderr(),
              "corvane: lost the connection to the Wayland display\n");
}

INSTANTIATE_TEST_SUITE_P(Sway, WaylandPlay, ::testing::ValuesIn(PLAY_RUNS), runName);

// Where neither display opens, the game says so in one line and ends with status 1; a
// WAYLAND_DISPLAY that libwayland cannot look for (no XDG_RUNTIME_DIR) is not tried.
TEST(WaylandStart, WithNeitherDisplayTheGameSaysSoInOneLine) {
    struct Case {
        const char* what;
        bool fullPath;  // WAYLAND_DISPLAY as a full path into the runtime folder
        const char* runtimeFolder;
        const char* line;
    };
    const Case cases[] = {
        {"no compositor at the socket named", true, nullptr,
         "corvane: cannot open the window: cannot open the Wayland display or the X display\n"},
        {"a socket name without XDG_RUNTIME_DIR", false, "",
         "corvane: cannot open the window: cannot open the X display\n"}};
    for (const Case& start : cases) {
        SCOPED_TRACE(start.what);
        std::string error;
        ASSERT_TRUE(wayland_session::startCompositor(Compositor::SwayHeadless, 1, error)) << error;
        std::vector<std::string> environment = {
            std::string("WAYLAND_DISPLAY=") +
            (start.fullPath ? wayland_session::runtimeFolder() + "/wayland-none" : "wayland-none")};
        if (start.runtimeFolder != nullptr) {
            environment.push_back(std::string("XDG_RUNTIME_DIR=") + start.runtimeFolder);
        }
        ASSERT_TRUE(wayland_session::startGame(error, environment)) << error;
        EXPECT_EQ(wayland_session::waitExit(wayland_session::EXIT_MS), 1);
        EXPECT_EQ(wayland_session::capturedStdout(), "");
        EXPECT_EQ(wayland_session::capturedStderr(), start.line);
        wayland_session::stop();
    }
}

}  // namespace
