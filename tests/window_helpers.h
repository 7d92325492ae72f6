// What the window and phone tests compute from a board read back from the game's frame: the
// group the board code marks from a cell, the board after a move, the groups a player would
// aim at, the test's model of what the frame shows and its comparison with the pixels read
// back; and the lines the Linux program prints when its display goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "tools/xharness/readback.h"

namespace window_helpers {

struct Cell {
    int32_t x;
    int32_t y;
};

struct Group {
    Cell cell;
    int32_t size;
};

// The group the board code marks from `cell` on `codes`: its marks, and its size.
int32_t markFrom(const board::Grid& codes, Cell cell, board::Grid& marks);
board::Grid groupOf(const board::Grid& codes, Cell cell);

// The board after the marked tiles are removed, the tiles above fall and empty columns close.
board::Grid afterMove(const board::Grid& codes, const board::Grid& marks);

// The groups marked from each tile, in the game's scan order (columns from the left).
std::vector<Group> groupsOf(const board::Grid& codes);

// Every group once, from its first cell in the game's scan order.
std::vector<Group> distinctGroups(const board::Grid& codes);

// The first cell from which the largest group is marked, other than `avoid`; {0, 0} on an
// empty board.
Cell largestGroup(const board::Grid& codes, Cell avoid = {0, 0});

// What the frame should show, as the test's model of the game follows it.
struct Play {
    board::Grid codes{};     // the board
    board::Grid marks{};     // the outlined group (all zero: none)
    int32_t infoSize = -1;   // the group size the info text reports; -1: none, or not checked
    int32_t score = 0;       // the running score
    int32_t scoreLine = -1;  // what the score line shows, the score at the last move; -1: none
    bool panel = false;      // the game-over panel
};

// The pointer over `cell` on the next redraw: off the board the outline goes and the info
// text of the last group stays.
void hover(Play& play, Cell cell);

// A left press on the outlined group: it goes, the score line shows the new score, and
// nothing is outlined until the next redraw finds a group under the pointer; the info text
// of the group removed stays.
void removeOutlined(Play& play);

// "" when the frame's pixels (0xRRGGBB) show `play` exactly: the texts, every tile with its
// outline, the legend's boxes; else the first difference. Tiles under a text (the panel) are
// not checked.
std::string mismatch(const readback::Pixels& pixel, const Play& play);

// What the Linux program may print when its X display goes while it plays, on the running
// desktop: that it lost the connection; under weston also that a request failed (BadWindow),
// since the game's X server is then weston's XWayland, which may destroy the game's window
// before it drops the connection, whichever comes first in its shutdown.
std::vector<std::string> displayGoneLines();

}  // namespace window_helpers
