// What the window tests compute from a board read back from the game's window: the group the
// board code marks from a cell, the board after a move, the groups a player would aim at; and
// the lines the Linux program prints when its display goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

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

// The first cell from which the largest group is marked, other than `avoid`; {0, 0} on an
// empty board.
Cell largestGroup(const board::Grid& codes, Cell avoid = {0, 0});

// What the Linux program may print when its X display goes while it plays, on the running
// desktop: that it lost the connection; under weston also that a request failed (BadWindow),
// since the game's X server is then weston's XWayland, which may destroy the game's window
// before it drops the connection, whichever comes first in its shutdown.
std::vector<std::string> displayGoneLines();

}  // namespace window_helpers
