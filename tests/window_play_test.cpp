// Playing the real game in a private X server. The board is read back from the window's
// pixels, and every hover, move, replay and the end of a game is checked against what the
// board code computes for that board: outlines, legend counts, info text, score line and
// the game-over panel, down to the pixel. The game-over beep is captured through SDL's
// disk audio driver and measured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "tests/window_helpers.h"
#include "tests/xsession.h"
#include "tools/xharness/readback.h"

namespace {

using board::Grid;
using window_helpers::afterMove;
using window_helpers::Cell;
using window_helpers::Group;
using window_helpers::groupsOf;
using window_helpers::hover;
using window_helpers::largestGroup;
using window_helpers::Play;
using xsession::Image;
using xsession::Rgb;

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t CENTRE_CELL = 8;
constexpr int32_t AUDIO_MS = 5000;
constexpr int32_t AUDIO_POLL_MS = 20;

// The tone as the host plays it through the disk driver: signed 16-bit mono samples.
constexpr int32_t AUDIO_RATE = 48000;
constexpr int32_t TONE_HERTZ = 1000;
constexpr int32_t TONE_MS = 250;
// The game closes its audio device after each tone, so the disk driver's file stops growing;
// while open, the driver writes a block every ~21 ms.
constexpr int32_t STILL_FILE_MS = 200;

using readback::cellMiddle;

void pointAt(Cell cell) {
    xsession::movePointer(cellMiddle(cell.x), cellMiddle(cell.y));
}

bool hasMoves(const Grid& codes) {
    board::Board = codes;
    return board::hasMoves();
}

// A left press on the outlined group, then the redraw with the pointer on `pointer`.
void move(Play& play, Cell pointer) {
    window_helpers::removeOutlined(play);
    hover(play, pointer);
}

// "" when the window shows `play` exactly, else the first difference.
std::string mismatch(const Image& image, const Play& play) {
    if (image.width != xsession::WINDOW_WIDTH || image.height != xsession::WINDOW_HEIGHT) {
        return "the window is " + std::to_string(image.width) + " x " +
               std::to_string(image.height);
    }
    return window_helpers::mismatch(
        [&image](int32_t x, int32_t y) {
            const Rgb shown = xsession::pixel(image, x, y);
            return uint32_t{shown.r} << 16 | uint32_t{shown.g} << 8 | uint32_t{shown.b};
        },
        play);
}

// The first cell of a removable group of the smallest size, as a move of two tiles scores
// one point more than its preview.
Cell smallestMove(const Grid& codes) {
    Group best = {{0, 0}, board::BOARD_SIZE * board::BOARD_SIZE + 1};
    for (const Group& group : groupsOf(codes)) {
        if (group.size >= 2 && group.size < best.size) {
            best = group;
        }
    }
    return best.cell;
}

struct Tone {
    double ms;
    double hertz;
};

// Finds the tone in raw 16-bit mono PCM: the stretch from the first to the last non-zero
// sample (the driver writes zeros whenever nothing plays), its length and its frequency by
// counting sign changes. False until the tone is followed by enough silence to be over.
bool findTone(const std::string& pcm, Tone& tone) {
    std::vector<int16_t> samples(pcm.size() / sizeof(int16_t));
    std::memcpy(samples.data(), pcm.data(), samples.size() * sizeof(int16_t));
    const auto loud = [](int16_t sample) { return sample != 0; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end()) {
        return false;
    }
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base() - 1;
    int32_t crossings = 0;
    int16_t previous = *first;
    for (auto sample = first; sample <= last; ++sample) {
        if (*sample != 0) {
            crossings += (*sample > 0) != (previous > 0) ? 1 : 0;
            previous = *sample;
        }
    }
    const double seconds = static_cast<double>(last - first + 1) / AUDIO_RATE;
    tone = {1000.0 * seconds, crossings / 2.0 / seconds};
    return true;
}

class WindowPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xsession::startServer(error)) << error;
    }
    void TearDown() override {
        xsession::stop();
        if (!audioPath.empty()) {
            unlink(audioPath.c_str());
        }
    }

    // Waits until the window shows `play`; on time-out says what differs.
    static ::testing::AssertionResult shows(const Play& play) {
        Image last;
        if (xsession::waitForImage(
                [&](const Image& image) { return mismatch(image, play).empty(); },
                xsession::SHOW_MS, last)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << mismatch(last, play);
    }

    // Starts the game and reads its deal once it is drawn with the centre group outlined.
    void startGame(Play& play, const std::vector<std::string>& environment = {}) {
        std::string error;
        ASSERT_TRUE(xsession::startGameWithEnvironment(environment, error)) << error;
        ASSERT_TRUE(xsession::findWindow(xsession::SHOW_MS))
            << "no window; stderr: " << xsession::capturedStderr();
        Image last;
        const bool dealt = xsession::waitForImage(
            [&](const Image& image) {
                play = {};
                if (!xsession::readCodes(image, play.codes) || !readback::full(play.codes)) {
                    return false;
                }
                hover(play, {CENTRE_CELL, CENTRE_CELL});
                return mismatch(image, play).empty();
            },
            xsession::SHOW_MS, last);
        ASSERT_TRUE(dealt) << "no dealt board with the centre group outlined: "
                           << mismatch(last, play);
    }

    // Points at `target` and waits for its outline and info text.
    static void pointAndCheck(Play& play, Cell target) {
        pointAt(target);
        hover(play, target);
        ASSERT_TRUE(shows(play)) << "hovering " << target.x << ", " << target.y;
    }

    // Presses the left button on the outlined group, moves the pointer to `next` during
    // the pause after the move, and waits for the new board with the group there outlined.
    static void pressAndCheck(Play& play, Cell next) {
        ASSERT_GE(play.infoSize, 2);
        xsession::click(1);
        pointAt(next);
        move(play, next);
        ASSERT_TRUE(shows(play)) << "after the move, pointing at " << next.x << ", " << next.y;
    }

    std::string audioPath;
};

TEST_F(WindowPlay, TheOutlineAndInfoTextFollowThePointerAsTheBoardCodeMarksGroups) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    const Grid dealt = play.codes;

    // Window pixels to point at. A negative point lies outside the window, where the
    // game's pointer poll reports -1, which maps to cell (1, 1).
    struct Point {
        const char* what;
        int32_t x;
        int32_t y;
    };
    const Cell largest = largestGroup(dealt);
    std::vector<Point> points = {
        {"the margin above and left of the board", 2, 2},
        {"the bottom right tile", cellMiddle(N), cellMiddle(N)},
        {"outside the window", -60, -60},
        {"the gap after the last column", 487, cellMiddle(2)},
        {"the margin right of the board", 490, cellMiddle(CENTRE_CELL)},
        {"the largest group", cellMiddle(largest.x), cellMiddle(largest.y)},
    };
    for (const Group& group : groupsOf(dealt)) {
        if (group.size == 1) {
            points.push_back({"a lone tile", cellMiddle(group.cell.x), cellMiddle(group.cell.y)});
            break;
        }
    }
    for (const Point& point : points) {
        SCOPED_TRACE(point.what);
        xsession::movePointer(point.x, point.y);
        const bool inside = point.x >= 0 && point.y >= 0;
        hover(play, {board::pixelToCell(inside ? point.x : -1),
                     board::pixelToCell(inside ? point.y : -1)});
        EXPECT_TRUE(shows(play));
    }
    EXPECT_EQ(play.codes, dealt);
}

TEST_F(WindowPlay, MovesScoreAsTheBoardCodeComputesAndRBringsBackTheDeal) {
    Play play;
    ASSERT_NO_FATAL_FAILURE(startGame(play));
    const Grid dealt = play.codes;

    // The smallest move first: a pair previews 2 points and scores 3.
    Cell target = smallestMove(play.codes);
    ASSERT_NE(target.x, 0) << "no move on the dealt board";
    for (int32_t moveNumber = 1; moveNumber <= 3 && hasMoves(play.codes); ++moveNumber) {
        SCOPED_TRACE("move " + std::to_string(moveNumber));
        ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, target));
        ASSERT_NO_FATAL_FAILURE(pressAndCheck(play, target));
        target = largestGroup(play.codes, {CENTRE_CELL, CENTRE_CELL});
    }

    // A game in progress for the README: a large group outlined off the centre cell, so
    // that the replay below moves the pointer and redraws. Every target's frame is checked
    // to the pixel, so any run's picture is a true one; each run writes a file of its own
    // and renames it over the last, so that runs at the same time leave a whole picture.
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, target));
    const std::string partial = CORVANE_SCREENSHOT "." + std::to_string(getpid());
    ASSERT_TRUE(xsession::savePng(xsession::grab(), partial));
    EXPECT_EQ(std::rename(partial.c_str(), CORVANE_SCREENSHOT), 0);

    // The deal comes back with the centre group outlined; the score line keeps the old
    // score until the next move, which counts from 0 again. The pointer goes to the centre
    // as a player's would: where the warp cannot move the pointer the player sees (weston,
    // a page), the game follows that pointer (desktop_test), and window_test checks the
    // warp where it can.
    xsession::tapKey("r");
    pointAt({CENTRE_CELL, CENTRE_CELL});
    play.codes = dealt;
    hover(play, {CENTRE_CELL, CENTRE_CELL});
    ASSERT_TRUE(shows(play)) << "after the replay";
    target = largestGroup(play.codes);
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, target));
    play.score = 0;
    ASSERT_NO_FATAL_FAILURE(pressAndCheck(play, target));
}

TEST_F(WindowPlay, AWholeGameEndsWithThePanelAndOneBeepAndTheRightButtonQuits) {
    ASSERT_TRUE(xsession::abilities().sound) << "registered where the beep can be recorded";
    audioPath = xsession::temporaryFile("corvane-audio");
    ASSERT_NE(audioPath, "");

    Play play;
    ASSERT_NO_FATAL_FAILURE(
        startGame(play, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audioPath}));

    // Largest group first, each chosen on the board the game should show by then; the
    // pointer moves to the next choice during the pause after each move.
    ASSERT_NO_FATAL_FAILURE(pointAndCheck(play, largestGroup(play.codes)));
    int32_t moves = 1;
    for (; hasMoves(afterMove(play.codes, play.marks)); ++moves) {
        SCOPED_TRACE("move " + std::to_string(moves));
        ASSERT_LT(moves, N * N / 2) << "more moves than pairs of tiles";
        ASSERT_NO_FATAL_FAILURE(
            pressAndCheck(play, largestGroup(afterMove(play.codes, play.marks))));
    }

    // The last move: the board without an outline, its legend, the info text of the last
    // group, the final score line, and the panel over the middle of the board.
    ASSERT_GE(play.infoSize, 2);
    xsession::click(1);
    move(play, {0, 0});
    play.panel = true;
    ASSERT_TRUE(shows(play)) << "the end of the game after " << moves << " moves";

    // The tone is over once the device is closed and the file stands still. A loaded machine
    // may stall the driver's writing for a moment, so a still file counts only once it holds
    // the whole tone.
    std::string audio;
    Tone tone{};
    bool heard = false;
    int32_t stillMs = 0;
    for (int32_t waited = 0; waited < AUDIO_MS && !heard; waited += AUDIO_POLL_MS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(AUDIO_POLL_MS));
        std::string now = xsession::readFile(audioPath);
        stillMs = !now.empty() && now.size() == audio.size() ? stillMs + AUDIO_POLL_MS : 0;
        audio = std::move(now);
        heard = stillMs >= STILL_FILE_MS && findTone(audio, tone) && tone.ms >= TONE_MS - 10.0;
    }
    ASSERT_TRUE(heard) << "no whole tone in " << audio.size()
                       << " bytes of audio, or the audio device stayed open";
    EXPECT_NEAR(tone.hertz, TONE_HERTZ, 10.0);
    EXPECT_NEAR(tone.ms, TONE_MS, 10.0);
    EXPECT_TRUE(xsession::running()) << "the panel waits for a button";

    xsession::click(3);
    EXPECT_EQ(xsession::exitFault(xsession::EXIT_MS), "");
}

}  // namespace
