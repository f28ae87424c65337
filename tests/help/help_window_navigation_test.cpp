// Moving the help window's highlight between cross-references, and the mouse page bar's arithmetic.
#include "help/help_window.hpp"

#include <gtest/gtest.h>

namespace varnok::help {
namespace {

// A page whose cross-references are placed by hand: name, line, column.
struct Placed {
    char name;
    int page;
    int line;
    int column;
};

// Page 1:  line 1: a at 2, b at 10    line 2: c at 10, d at 20    line 3: none    line 4: e at 5
// Page 2:  f alone.
const Placed placed[] = {{'a', 1, 1, 2},  {'b', 1, 1, 10}, {'c', 1, 2, 10},
                         {'d', 1, 2, 20}, {'e', 1, 4, 5},  {'f', 2, 1, 2}};

TopicLayout handPlacedLayout() {
    TopicLayout layout;
    layout.pages = {{0, {}}, {100, {}}};
    for (const Placed& p : placed) {
        layout.crossReferences.push_back({p.page, p.line, p.column, 0, 1});
    }
    return layout;
}

int indexOf(char name) {
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        if (placed[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

char nameOf(int index) { return index < 0 ? '-' : placed[index].name; }

struct MoveCase {
    char from;
    char up, down, left, right;
};

TEST(HelpWindowNavigation, MovesWithinThePageAndWraps) {
    const MoveCase cases[] = {
        // from  up   down left right
        {'a', 'e', 'c', 'e', 'b'}, // up wraps to the bottom line; nothing at or left of 2 there
        {'b', 'e', 'c', 'a', 'c'}, // down: c stands at the same column
        {'c', 'b', 'e', 'b', 'd'}, // up: b stands at the same column; down skips the empty line
        {'d', 'b', 'e', 'c', 'e'}, // down: nothing at or right of 20 on line 4, so the last there
        {'e', 'c', 'b', 'd', 'a'}, // up: nothing at or left of 5 on line 2, so the first there
        {'f', 'f', 'f', 'f', 'f'}, // alone on its page
    };
    const TopicLayout layout = handPlacedLayout();
    for (const MoveCase& c : cases) {
        const int from = indexOf(c.from);
        EXPECT_EQ(nameOf(crossReferenceAbove(layout, from)), c.up) << "up from " << c.from;
        EXPECT_EQ(nameOf(crossReferenceBelow(layout, from)), c.down) << "down from " << c.from;
        EXPECT_EQ(nameOf(crossReferenceBefore(layout, from)), c.left) << "left from " << c.from;
        EXPECT_EQ(nameOf(crossReferenceAfter(layout, from)), c.right) << "right from " << c.from;
    }
}

TEST(HelpWindowNavigation, NoHighlightStaysNone) {
    const TopicLayout layout = handPlacedLayout();
    EXPECT_EQ(crossReferenceAbove(layout, -1), -1);
    EXPECT_EQ(crossReferenceBelow(layout, -1), -1);
    EXPECT_EQ(crossReferenceBefore(layout, -1), -1);
    EXPECT_EQ(crossReferenceAfter(layout, 6), 6);
}

struct MarkCase {
    int page, pageCount, barRows, row;
};

TEST(HelpWindowPageBar, BlockStandsInProportionToThePage) {
    const MarkCase cases[] = {
        {1, 3, 18, 0},   {2, 3, 18, 9},    {3, 3, 18, 17}, {1, 1, 18, 0},
        {50, 99, 18, 9}, {99, 99, 18, 17}, {2, 2, 1, 0},
    };
    for (const MarkCase& c : cases) {
        EXPECT_EQ(pageMarkRow(c.page, c.pageCount, c.barRows), c.row)
            << "page " << c.page << " of " << c.pageCount;
    }
}

struct ClickCase {
    int page, pageCount, clickedRow, wanted;
};

TEST(HelpWindowPageBar, ClickMovesTowardsItFartherForFarther) {
    const ClickCase cases[] = {
        {1, 3, 0, 1},  // on the block
        {1, 3, 1, 2},  // just below it: one page on
        {1, 3, 17, 3}, // the bottom: the last page
        {3, 3, 16, 2}, // just above the block on the last page
        {3, 3, 0, 1},
        {2, 3, 9, 2},
        {2, 3, 10, 3},
        {2, 3, 8, 1},
        {1, 99, 1, 7},
        {1, 99, 17, 99},
        {50, 99, 10, 59},
        {50, 99, 8, 47},
        {1, 1, 5, 1},  // a single page has no
                       // bar to move on
        {1, 3, 40, 3}, // a row past the bar counts as its last row
    };
    for (const ClickCase& c : cases) {
        EXPECT_EQ(pageForBarClick(c.page, c.pageCount, 18, c.clickedRow), c.wanted)
            << "page " << c.page << " of " << c.pageCount << ", row " << c.clickedRow;
    }
}

} // namespace
} // namespace varnok::help
