// The pick list: paging, the menu's key table, letter search and the mouse.
#include "screen/key_source.hpp"
#include "screen/pick_list.hpp"
#include "screen/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

TEST(PickList, PageFirst) {
    struct {
        int selected, count, pageSize, first;
    } cases[] = {
        {0, 0, 10, 0},    // the empty list
        {9, 10, 10, 0},   // exactly one page
        {10, 11, 10, 10}, // the last, partial page
        {25, 21, 10, 20}, // a step past the end stays on the last page
        {-1, 21, 10, 0},  // a step before the start stays on the first
        {5, 5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageFirst(c.selected, c.count, c.pageSize), c.first)
            << c.selected << " of " << c.count << " by " << c.pageSize;
    }
}

const std::vector<std::string> menu = {
    "Sensitivity/Specificity",
    "Chi-square",
    "Likelihood Ratio",
    "McNemar Test",
    "Odd's Ratio",
    "T test for small samples",
    "Kappa",
    "Difference between probs",
    "Return to table",
    "Quit",
};

PickList menuList() { return PickList(Rect{5, 47, 14, 74}, menu, 1, 28); }

TEST(PickList, MenuKeys) {
    struct {
        int start; // item number, 1 to 10
        std::vector<std::string> keys;
        int highlighted;
        Outcome::Kind last;
    } cases[] = {
        {1, {"Up"}, 10, Outcome::Handled},
        {10, {"Down"}, 1, Outcome::Handled},
        {3, {"Ctrl-E", "Ctrl-W", "Left", "Ctrl-S"}, 9, Outcome::Handled},
        {3, {"Ctrl-X", "Ctrl-Z", "Right", "Ctrl-D"}, 7, Outcome::Handled},
        {5, {"PgUp"}, 1, Outcome::Handled},
        {1, {"Ctrl-R"}, 10, Outcome::Handled},
        {5, {"PgDn"}, 10, Outcome::Handled},
        {10, {"Ctrl-C"}, 1, Outcome::Handled},
        {5, {"Home"}, 1, Outcome::Handled},
        {5, {"End"}, 10, Outcome::Handled},
        {5, {"Ctrl-Q", "Ctrl-R"}, 1, Outcome::Handled},
        {5, {"Ctrl-Q", "Ctrl-C"}, 10, Outcome::Handled},
        {6, {"Ctrl-Q", "Esc"}, 6, Outcome::Dismissed}, // not a Ctrl-Q command: Esc as itself
        {1, {"Ctrl-Q", "Q"}, 10, Outcome::Handled},
        {1, {"Q"}, 10, Outcome::Handled},
        {1, {"q"}, 10, Outcome::Handled},
        {9, {"R"}, 9, Outcome::Handled},      // round the end and back to itself
        {4, {"X"}, 4, Outcome::Ignored},      // no item begins with X
        {1, {"t", "k"}, 7, Outcome::Handled}, // each key is a new search
        {2, {"Enter"}, 2, Outcome::Selected},
        {6, {"Esc"}, 6, Outcome::Dismissed},
        {6, {"MouseRight@1,1"}, 6, Outcome::Dismissed},
        {1, {"MouseLeft@9,50"}, 5, Outcome::Handled}, // a first click only highlights
        {1, {"MouseLeft@9,50", "MouseLeft@9,74"}, 5, Outcome::Selected}, // a second one selects
        {1, {"MouseLeft@4,50"}, 1, Outcome::Ignored},                    // on the frame: nothing
        {3, {"F2"}, 3, Outcome::Ignored},
    };
    for (const auto& c : cases) {
        PickList list = menuList();
        list.select(c.start - 1);
        ScriptedKeys keys;
        for (const auto& name : c.keys) {
            if (name == "F2") {
                keys.push(Event{0x3C00});
            } else {
                keys.push(name);
            }
        }
        Outcome last{};
        while (!keys.empty()) {
            last = list.handleKey(keys.next());
        }
        EXPECT_EQ(list.selected() + 1, c.highlighted)
            << "from " << c.start << " by " << c.keys.front();
        EXPECT_EQ(last.kind, c.last) << "from " << c.start << " by " << c.keys.front();
    }
}

TEST(PickList, DrawsTheBarAcrossTheWholeWidth) {
    MemoryScreen screen;
    PickList list = menuList();
    list.select(1);
    list.draw(screen, 0x0E, 0x6E);
    EXPECT_EQ(screen.row(6).substr(46, 28), "Chi-square                  ");
    for (int col = 47; col <= 74; ++col) {
        EXPECT_EQ(screen.at(6, col).attr, 0x6E) << col;
        EXPECT_EQ(screen.at(5, col).attr, 0x0E) << col;
    }
    EXPECT_EQ(screen.at(5, 75).attr, 0x07); // nothing outside the area
}

TEST(PickList, TwoColumnsTurnWholePages) {
    std::vector<std::string> items;
    for (int i = 0; i < 25; ++i) {
        items.push_back(" Topic " + std::to_string(i + 1));
    }
    PickList list(Rect{2, 2, 6, 41}, items, 2, 20); // 5 rows by 2 columns: 10 a page
    EXPECT_EQ(list.itemAt(2, 22), 5);
    list.handleKey(Event{key::PgDn});
    EXPECT_EQ(list.selected(), 10);
    EXPECT_EQ(list.first(), 10);
    list.handleKey(Event{key::Right});
    EXPECT_EQ(list.selected(), 15);
    list.handleKey(Event{key::End});
    EXPECT_EQ(list.first(), 20);
    EXPECT_EQ(list.itemAt(2, 22), -1);          // the second column of the last page is empty
    list.handleKey(Event{key::character('t')}); // letter search skips the leading blank
    EXPECT_EQ(list.selected(), 0);
}

TEST(Window, PutsBackEveryCellAndTheCursor) {
    MemoryScreen screen;
    for (int r = 1; r <= 25; ++r) {
        screen.put(r, 1, std::string(80, static_cast<char>('A' + r % 26)), static_cast<Attr>(r));
    }
    screen.setCursor(9, 16);
    screen.showCursor(true);
    const std::string before = screen.toText();
    std::vector<Cell> cells;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            cells.push_back(screen.at(r, c));
        }
    }
    {
        Window window(screen, Rect{4, 46, 15, 75});
        screen.showCursor(false);
        drawFrame(screen, window.rect(), doubleAcrossFrame, 0x0A, "Title", 0xCF);
        EXPECT_EQ(screen.row(4).substr(45), "╒══════════ Title ═══════════╕EEEEE");
        EXPECT_EQ(screen.at(15, 46).ch, 0xD4);
        EXPECT_EQ(screen.at(15, 47).ch, 0xCD);
    }
    std::size_t i = 0;
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c, ++i) {
            ASSERT_EQ(screen.at(r, c), cells[i]) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(screen.toText(), before);
    EXPECT_EQ(screen.cursorRow(), 9);
    EXPECT_TRUE(screen.cursorVisible());
}

} // namespace
} // namespace varnok
