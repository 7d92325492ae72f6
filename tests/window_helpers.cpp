/*
 * Models what the game's window should show and compares it with pixels read back from a real
 * frame. markFrom, afterMove and the group scans run the board code itself on copies of a board,
 * so the model follows its marking and move rules. markFrom rewrites the board code's global board
 * and marks, so any later board call sees that state. hover and removeOutlined advance a Play the
 * way the game reacts to the pointer and a press, and mismatch redraws the Play's texts, tiles and
 * legend to find the first pixel that differs.
 */
#include "tests/window_helpers.h"

#include <algorithm>

#include "screen/surface.h"
#include "tests/fixtures.h"
#include "tests/groups.h"
#include "tools/xharness/desktop.h"

namespace window_helpers {

namespace {

constexpr int32_t N = board::BOARD_SIZE;
constexpr int32_t PITCH = board::CELL_SIZE;
constexpr int32_t FRAME_WIDTH = control::WINDOW_WIDTH;
constexpr int32_t FRAME_HEIGHT = control::WINDOW_HEIGHT;

// Row-major index into the frame, so pixelAt(0, FRAME_HEIGHT) is the frame's whole pixel count.
size_t pixelAt(int32_t x, int32_t y) {
    return static_cast<size_t>(y) * FRAME_WIDTH + static_cast<size_t>(x);
}

// A text line as the pixels show it, '?' for cells showing no glyph in its colours.
std::string readText(const readback::Pixels& pixel, const fixtures::TextLine& line) {
    // Pixels in neither colour keep 255, which fixtures::readText then shows as '?' for their
    // cell.
    std::vector<uint8_t> indices(pixelAt(0, FRAME_HEIGHT), 255);
    const uint32_t ink = readback::paletteRgb(line.foreground);
    const uint32_t paper = readback::paletteRgb(line.background);
    for (int32_t y = 0; y < FRAME_HEIGHT; ++y) {
        for (int32_t x = 0; x < FRAME_WIDTH; ++x) {
            const uint32_t shown = pixel(x, y);
            if (shown == ink) {
                indices[pixelAt(x, y)] = static_cast<uint8_t>(line.foreground);
            } else if (shown == paper) {
                indices[pixelAt(x, y)] = static_cast<uint8_t>(line.background);
            }
        }
    }
    return fixtures::readText(indices.data(), FRAME_WIDTH, line.row, line.column,
                              static_cast<int32_t>(line.text.size()), line.foreground,
                              line.background);
}

}  // namespace

// Loads `codes` into the global board first, because markGroup and countGroup work only on
// board::Board and board::GroupMarks.
int32_t markFrom(const board::Grid& codes, Cell cell, board::Grid& marks) {
    board::Board = codes;
    board::markGroup(cell.x, cell.y);
    marks = board::GroupMarks;
    return board::countGroup();
}

board::Grid groupOf(const board::Grid& codes, Cell cell) {
    board::Grid marks{};
    markFrom(codes, cell, marks);
    return marks;
}

// Removal, falling and closing of columns run in the game's order, each on what the step before
// left in board::Board.
board::Grid afterMove(const board::Grid& codes, const board::Grid& marks) {
    board::Board = codes;
    board::GroupMarks = marks;
    board::removeMarked();
    board::settleColumns();
    board::closeEmptyColumns();
    return board::Board;
}

std::vector<Group> groupsOf(const board::Grid& codes) {
    std::vector<Group> groups;
    // x is the outer loop, so tiles are scanned column by column; every tile adds an entry, so a
    // group of k tiles is listed k times.
    for (int32_t x = 1; x <= board::BOARD_SIZE; ++x) {
        for (int32_t y = 1; y <= board::BOARD_SIZE; ++y) {
            if (board::at(codes, x, y) != board::EMPTY) {
                board::Grid marks{};
                groups.push_back({{x, y}, markFrom(codes, {x, y}, marks)});
            }
        }
    }
    return groups;
}

std::vector<Group> distinctGroups(const board::Grid& codes) {
    std::vector<Group> found;
    board::Grid seen{};
    for (int32_t x = 1; x <= N; ++x) {
        for (int32_t y = 1; y <= N; ++y) {
            if (board::at(codes, x, y) != board::EMPTY && board::at(seen, x, y) == 0) {
                board::Grid marks{};
                found.push_back({{x, y}, markFrom(codes, {x, y}, marks)});
                for (int32_t mx = 1; mx <= N; ++mx) {
                    for (int32_t my = 1; my <= N; ++my) {
                        // Folding the group's marks into `seen` skips its other tiles, so each
                        // group is listed once, from its first scanned cell.
                        board::at(seen, mx, my) |= board::at(marks, mx, my);
                    }
                }
            }
        }
    }
    return found;
}

Cell largestGroup(const board::Grid& codes, Cell avoid) {
    Group best = {{0, 0}, 0};
    for (const Group& group : groupsOf(codes)) {
        // Strict > keeps the first cell of the largest size; `avoid` is matched only as a start
        // cell, so its group may still win from another of its tiles.
        if (group.size > best.size && (group.cell.x != avoid.x || group.cell.y != avoid.y)) {
            best = group;
        }
    }
    return best.cell;
}

void hover(Play& play, Cell cell) {
    // Off the board only the outline goes; infoSize keeps the last group's size, as the info text
    // does.
    if (cell.x < 1 || cell.x > N || cell.y < 1 || cell.y > N) {
        play.marks = {};
        return;
    }
    play.infoSize = markFrom(play.codes, cell, play.marks);
}

void removeOutlined(Play& play) {
    // The gain is taken from the marks before afterMove and the reset clear them.
    play.score += board::moveGain(groups::cellCount(play.marks));
    play.scoreLine = play.score;
    play.codes = afterMove(play.codes, play.marks);
    play.marks = {};
}

std::string mismatch(const readback::Pixels& pixel, const Play& play) {
    const std::vector<fixtures::TextLine> lines =
        fixtures::statusLines(play.codes, play.infoSize, play.scoreLine, play.panel);
    // The texts as the surface draws them into a frame of the test's own.
    surface::openFrame(FRAME_WIDTH, FRAME_HEIGHT);
    std::vector<bool> underText(pixelAt(0, FRAME_HEIGHT), false);
    for (const fixtures::TextLine& line : lines) {
        surface::setColours(line.foreground, line.background);
        surface::locate(line.row, line.column);
        surface::printText(line.text);
    }
    for (const fixtures::TextLine& line : lines) {
        // Text cells are 8 pixels square and counted from 1: row 3, column 2 starts at pixel 16
        // down, 8 across.
        const int32_t top = 8 * (line.row - 1);
        const int32_t left = 8 * (line.column - 1);
        const int32_t right = left + 8 * static_cast<int32_t>(line.text.size());
        for (int32_t y = top; y < top + 8; ++y) {
            for (int32_t x = left; x < right; ++x) {
                underText[pixelAt(x, y)] = true;
                // The first text pixel that differs ends the check, reporting the line as it reads
                // on screen.
                if (pixel(x, y) != readback::paletteRgb(surface::frame()[pixelAt(x, y)])) {
                    return "row " + std::to_string(line.row) + ", column " +
                           std::to_string(line.column) + " reads \"" + readText(pixel, line) +
                           "\", expected \"" + line.text + "\"";
                }
            }
        }
    }
    for (int32_t cx = 1; cx <= N; ++cx) {
        for (int32_t cy = 1; cy <= N; ++cy) {
            const int32_t code = board::at(play.codes, cx, cy);
            const bool outlined = board::at(play.marks, cx, cy) == 1 && code != board::EMPTY;
            for (int32_t dy = 0; dy < PITCH; ++dy) {
                for (int32_t dx = 0; dx < PITCH; ++dx) {
                    const int32_t x = board::cellToPixel(cx) + dx;
                    const int32_t y = board::cellToPixel(cy) + dy;
                    const int32_t tile = readback::TILE;
                    // depth is the distance to the tile's nearest edge: dx 0 gives 0, so the ring
                    // is the frame RING pixels inside the edge; pixels past the tile but within
                    // the pitch are the gap, index 0.
                    const int32_t depth = std::min({dx, dy, tile - 1 - dx, tile - 1 - dy});
                    const int32_t index = dx >= tile || dy >= tile ? 0
                                          : outlined && depth == readback::RING
                                              ? code + readback::OUTLINE_OFFSET
                                              : code;
                    // underText is complete here because the text loop ran first, so tiles covered
                    // by the panel or other text are skipped.
                    if (!underText[pixelAt(x, y)] && pixel(x, y) != readback::paletteRgb(index)) {
                        return "cell " + std::to_string(cx) + ", " + std::to_string(cy) +
                               " differs at frame pixel " + std::to_string(x) + ", " +
                               std::to_string(y) + (outlined ? " (outlined)" : "");
                    }
                }
            }
        }
    }
    for (int32_t h = 1; h <= board::COLOUR_COUNT; ++h) {
        for (int32_t y = fixtures::LEGEND_TOP; y <= fixtures::LEGEND_BOTTOM; ++y) {
            // Each legend box covers x from PITCH*h - PITCH/2 to PITCH*h, inclusive at both ends.
            for (int32_t x = PITCH * h - PITCH / 2; x <= PITCH * h; ++x) {
                if (pixel(x, y) != readback::paletteRgb(board::colourCode(h))) {
                    return "legend box " + std::to_string(h) + " differs at frame pixel " +
                           std::to_string(x) + ", " + std::to_string(y);
                }
            }
        }
    }
    return "";
}

std::vector<std::string> displayGoneLines() {
    const std::string lost = "corvane: lost the connection to the X display\n";
    // Under weston both lines may appear, in either order.
    if (desktop::running() == desktop::Kind::Weston) {
        return {lost, "corvane: the X display failed a request (error 3)\n"};
    }
    return {lost};
}

}  // namespace window_helpers
