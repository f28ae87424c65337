// The real varnok on a pseudo-terminal: the painted screen, one entry, the menu, Quit, resizing and
// starting without a terminal, as a user at an 80x25 terminal sees them.
#include "testing/snapshots.hpp"
#include "vt_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

namespace varnok::e2e {
namespace {

using testing::repeated;

VtOptions varnok(int rows = 25, int cols = 80) {
    VtOptions options;
    options.argv = {VARNOK_BINARY};
    options.rows = rows;
    options.cols = cols;
    return options;
}

class Varnok : public ::testing::Test {
protected:
    // The template is painted and the cursor stands in the field of a.
    void start(const VtOptions& options = varnok()) {
        vt = std::make_unique<VtSession>(options);
        ASSERT_TRUE(vt->waitFor([&] {
            return vt->cell(25, 80).text == "╝" && vt->cell(9, 16).text == "0" &&
                   vt->cell(13, 26).text == "0" && vt->cursorRow() == 9 && vt->cursorCol() == 16;
        })) << vt->dump();
    }

    bool cursorAt(int row, int col) {
        return vt->waitFor([&] { return vt->cursorRow() == row && vt->cursorCol() == col; });
    }

    // The menu is open and fully drawn, its bottom frame included.
    bool menuOpen() {
        return vt->waitFor([&] {
            return vt->text(15, 46, 30) == "╘" + repeated("═", 28) + "╛" && !vt->cursorVisible();
        });
    }

    bool highlighted(int item) {
        return vt->waitFor(
            [&] { return vt->cell(4 + item, 47).bg == 3 && vt->cell(4 + item, 74).bg == 3; });
    }

    void expectColour(int row, int col, int fg, int bg) {
        VtCell cell = vt->cell(row, col);
        EXPECT_EQ(cell.fg, fg) << "at " << row << "," << col << " '" << cell.text << "'";
        EXPECT_EQ(cell.bg, bg) << "at " << row << "," << col << " '" << cell.text << "'";
    }

    std::unique_ptr<VtSession> vt;
};

TEST_F(Varnok, PaintsTheTemplateWithTheFieldsInTheirColours) {
    start();
    const std::vector<std::string> expected = testing::startScreen();
    ASSERT_EQ(expected.size(), 25u);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(vt->row(r), expected[static_cast<std::size_t>(r - 1)]) << "row " << r;
    }
    // The program's own writes: 0x4E, bright yellow on red.
    for (auto [r, c] : {std::pair{1, 1}, {2, 38}, {4, 5}, {9, 12}, {18, 3}, {25, 80}}) {
        expectColour(r, c, 11, 1);
    }
    // The fields: "0" and four blanks in 0x70, black on light grey.
    for (auto [r, c] : {std::pair{9, 16}, {9, 26}, {13, 16}, {13, 26}}) {
        EXPECT_EQ(vt->text(r, c, 5), "0    ");
        for (int i = 0; i < 5; ++i) {
            expectColour(r, c + i, 0, 7);
        }
        expectColour(r, c + 5, 11, 1);
    }
    EXPECT_TRUE(vt->cursorVisible());
}

TEST_F(Varnok, OneEntryThenTheMenuThenQuitGivesTheTerminalBack) {
    start();
    std::size_t before = vt->output().size();
    vt->send("1");
    ASSERT_TRUE(cursorAt(9, 17));
    EXPECT_LT(vt->output().size() - before, 64u) << "one typed digit";
    vt->send("2\t");
    ASSERT_TRUE(cursorAt(9, 26));
    EXPECT_EQ(vt->text(9, 16, 5), "12   ");

    vt->send("\n");
    ASSERT_TRUE(menuOpen()) << vt->dump();
    const char* items[] = {"Sensitivity/Specificity",
                           "Chi-square",
                           "Likelihood Ratio",
                           "McNemar Test",
                           "Odd's Ratio",
                           "T test for small samples",
                           "Kappa",
                           "Difference between probs",
                           "Return to table",
                           "Quit"};
    EXPECT_EQ(vt->text(4, 46, 30), "╒" + repeated("═", 28) + "╕");
    for (int n = 1; n <= 10; ++n) {
        std::string item = items[n - 1];
        EXPECT_EQ(vt->text(4 + n, 46, 30), "│" + item + std::string(28 - item.size(), ' ') + "│")
            << "item " << n;
    }
    EXPECT_EQ(vt->text(4, 5, 38), std::string(38, ' ')) << "the prompt is blanked";
    ASSERT_TRUE(highlighted(1));
    expectColour(5, 47, 11, 3);
    expectColour(6, 47, 11, 0);
    expectColour(4, 46, 10, 0);
    expectColour(9, 16, 0, 7);

    vt->send("Q");
    ASSERT_TRUE(highlighted(10)) << vt->dump();
    expectColour(5, 47, 11, 0);
    vt->send("\r");
    EXPECT_EQ(vt->waitExit(), 0);
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(vt->row(r), std::string(80, ' ')) << "row " << r;
    }
    EXPECT_FALSE(vt->altScreen());
    EXPECT_TRUE(vt->cursorVisible());
    EXPECT_FALSE(vt->mouseReporting());
    // xterm is asked to send Ctrl-Enter as a key of its own, and told to stop again at the end.
    const std::string& out = vt->output();
    auto on = out.find("\033[>4;1m");
    ASSERT_NE(on, std::string::npos);
    EXPECT_NE(out.find("\033[>4m", on), std::string::npos);
}

TEST_F(Varnok, ARefusedFieldBeepsAndKeepsTheCursor) {
    start();
    vt->send("\x19\t"); // Ctrl-Y empties the field, which Tab cannot leave
    ASSERT_TRUE(vt->waitFor([&] { return vt->bells() == 1; })) << vt->dump();
    EXPECT_EQ(vt->cursorRow(), 9);
    EXPECT_LT(vt->cursorCol(), 21);
}

TEST_F(Varnok, TheMouseMovesBetweenFieldsAndPicksFromTheMenu) {
    start();
    ASSERT_TRUE(vt->mouseReporting());
    vt->send("\x1b[<0;27;13M\x1b[<0;27;13m");
    ASSERT_TRUE(vt->waitFor([&] {
        return vt->cursorRow() == 13 && vt->cursorCol() >= 26 && vt->cursorCol() <= 30;
    })) << vt->dump();
    vt->send("\n");
    ASSERT_TRUE(menuOpen());
    vt->send("\x1b[<0;50;14M\x1b[<0;50;14m");
    ASSERT_TRUE(highlighted(10)) << vt->dump();
    vt->send("\x1b[<0;50;14M\x1b[<0;50;14m");
    EXPECT_EQ(vt->waitExit(), 0);
}

TEST_F(Varnok, ASmallTerminalShowsTheSizeNeededAndTheScreenComesBackExactly) {
    start();
    vt->send("345");
    ASSERT_TRUE(cursorAt(9, 19));
    std::vector<std::string> before = vt->snapshot();

    vt->resize(20, 60);
    ASSERT_TRUE(vt->waitForText(2, "this one is 60x20.")) << vt->dump();
    EXPECT_EQ(vt->row(1), "Varnok needs a terminal of at least 80 columns and 25 rows; ");
    vt->resize(25, 80);
    ASSERT_TRUE(vt->waitFor([&] { return vt->snapshot() == before; })) << vt->dump();
    EXPECT_TRUE(cursorAt(9, 19));

    // The count being typed is still there to be accepted.
    vt->send("\t");
    ASSERT_TRUE(cursorAt(9, 26));
    EXPECT_EQ(vt->text(9, 16, 5), "345  ");
}

TEST_F(Varnok, TheMenuAndTheResultsComeBackAfterAResize) {
    start();
    vt->send("12\t3\t4\t20\n");
    ASSERT_TRUE(menuOpen());
    vt->send("\x1b[B\r"); // Down, Enter: chi-square
    ASSERT_TRUE(vt->waitForText(20, "Chi-square")) << vt->dump();
    // The results are painted row by row and may arrive in more than one read: the screen to come
    // back is the one with the result's last row, not one caught half-way.
    ASSERT_TRUE(vt->waitForText(22, "p < 0.0001")) << vt->dump();
    ASSERT_TRUE(highlighted(2));
    std::vector<std::string> before = vt->snapshot();

    vt->resize(24, 80);
    ASSERT_TRUE(vt->waitForText(1, "this one is 80x24.")) << vt->dump();
    vt->resize(30, 100);
    ASSERT_TRUE(vt->waitFor([&] { return vt->snapshot() == before; })) << vt->dump();
    EXPECT_EQ(vt->cell(26, 1).bg, -1) << "below the screen the terminal keeps its own colours";
    EXPECT_EQ(vt->cell(1, 81).bg, -1) << "right of the screen the terminal keeps its own colours";
}

TEST_F(Varnok, StartingOnASmallTerminalWaitsForRoom) {
    vt = std::make_unique<VtSession>(varnok(20, 60));
    ASSERT_TRUE(vt->waitForText(2, "this one is 60x20.")) << vt->dump();
    vt->resize(25, 80);
    ASSERT_TRUE(vt->waitFor([&] {
        return vt->row(25) == testing::startScreen()[24] && vt->cursorCol() == 16;
    })) << vt->dump();
    EXPECT_EQ(vt->row(4), testing::startScreen()[3]);
}

TEST_F(Varnok, AHangUpGivesTheTerminalBack) {
    start();
    vt->signal(SIGHUP);
    EXPECT_EQ(vt->waitExit(), 128 + SIGHUP);
    EXPECT_FALSE(vt->altScreen());
    EXPECT_TRUE(vt->cursorVisible());
    EXPECT_FALSE(vt->mouseReporting());
}

TEST(VarnokWithoutTerminal, SaysWhyOnOneLineAndEndsWithAnError) {
    PlainRun run = runWithoutTerminal({VARNOK_BINARY});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.errors.find("standard input is not a terminal"), std::string::npos) << run.errors;
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << "one line: " << run.errors;
    EXPECT_EQ(run.output, "");

    // Output on a terminal but input from elsewhere: the terminal is left untouched.
    VtOptions options = varnok();
    options.stdinFromNull = true;
    VtSession vt(options);
    EXPECT_NE(vt.waitExit(), 0);
    EXPECT_NE(vt.errorOutput().find("standard input is not a terminal"), std::string::npos);
    EXPECT_EQ(vt.errorOutput().find('\n'), vt.errorOutput().size() - 1);
    EXPECT_EQ(vt.output(), "");
}

} // namespace
} // namespace varnok::e2e
