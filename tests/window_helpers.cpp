#include "tests/window_helpers.h"

#include "tools/xharness/desktop.h"

namespace window_helpers {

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

Cell largestGroup(const board::Grid& codes, Cell avoid) {
    Group best = {{0, 0}, 0};
    for (const Group& group : groupsOf(codes)) {
        if (group.size > best.size && (group.cell.x != avoid.x || group.cell.y != avoid.y)) {
            best = group;
        }
    }
    return best.cell;
}

std::vector<std::string> displayGoneLines() {
    const std::string lost = "corvane: lost the connection to the X display\n";
    if (desktop::running() == desktop::Kind::Weston) {
        return {lost, "corvane: the X display failed a request (error 3)\n"};
    }
    return {lost};
}

}  // namespace window_helpers
