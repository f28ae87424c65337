// The shell over the in-memory screen: the painted template, the state machine and the dispatch.
#include "shell/shell.hpp"

#include "screen/key_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Keys from a script; when it runs out, the screen of that moment is kept for the test to read
// (windows that are open then close as the run unwinds).
struct SnapshotKeys : KeySource {
    ScriptedKeys script;
    const MemoryScreen* live = nullptr;
    MemoryScreen screen;

    Event next() override {
        if (script.empty()) {
            screen = *live;
            throw ScriptExhausted{};
        }
        return script.next();
    }
};

// Runs the shell over a script; the run stops when the program ends or the script runs out.
// `screen` is the screen at that moment.
struct ShellRun {
    MemoryScreen live;
    SnapshotKeys keys;
    MemoryScreen& screen = keys.screen;
    std::vector<std::uint16_t> helpTopics; // the topic of every help request
    Shell shell{live, keys,
                [this](std::uint16_t topic, KeySource&) { helpTopics.push_back(topic); }};
    bool ended = false;
    ProgramExit exit;

    explicit ShellRun(const std::vector<std::string>& script) {
        keys.script = ScriptedKeys(script);
        keys.live = &live;
        try {
            exit = shell.run();
            ended = true;
            screen = live;
        } catch (const ScriptExhausted&) {
        }
    }
};

void expectRow(const Screen& screen, int row, const std::string& text) {
    EXPECT_EQ(screen.row(row), text) << "row " << row;
}

TEST(Shell, PaintsTheTemplateAndWaitsInTheFieldOfA) {
    ShellRun run({});
    const Screen& s = run.screen;
    const std::string blank = "║" + std::string(78, ' ') + "║";
    expectRow(s, 1, "╔" + repeat("═", 78) + "╗");
    expectRow(s, 2, "║" + std::string(36, ' ') + "Varnok" + std::string(36, ' ') + "║");
    expectRow(s, 3, "╟" + repeat("─", 78) + "╢");
    expectRow(s, 4, "║   Press Ctrl-Enter for calculations menu" + std::string(37, ' ') + "║");
    expectRow(s, 5, blank);
    expectRow(s, 6,
              "║" + std::string(11, ' ') + "     +         -     " + std::string(46, ' ') + "║");
    expectRow(s, 7,
              "║" + std::string(11, ' ') + "╔" + repeat("═", 9) + "╤" + repeat("═", 9) + "╗" +
                  std::string(46, ' ') + "║");
    expectRow(s, 8,
              "║" + std::string(11, ' ') + "║         │         ║" + std::string(46, ' ') + "║");
    expectRow(s, 9,
              "║" + std::string(10, ' ') + "+║  0    " + "  │  0      ║" + std::string(46, ' ') +
                  "║");
    expectRow(s, 11,
              "║" + std::string(11, ' ') + "╟" + repeat("─", 9) + "┼" + repeat("─", 9) + "╢" +
                  std::string(46, ' ') + "║");
    expectRow(s, 13,
              "║" + std::string(10, ' ') + "-║  0    " + "  │  0      ║" + std::string(46, ' ') +
                  "║");
    expectRow(s, 15,
              "║" + std::string(11, ' ') + "╚" + repeat("═", 9) + "╧" + repeat("═", 9) + "╝" +
                  std::string(46, ' ') + "║");
    expectRow(s, 16, blank);
    expectRow(s, 17, "║   Press F1 or both mouse buttons for help" + std::string(36, ' ') + "║");
    expectRow(s, 18, "╟─Results" + repeat("─", 70) + "╢");
    for (int r = 19; r <= 24; ++r) {
        expectRow(s, r, blank);
    }
    expectRow(s, 25, "╚" + repeat("═", 78) + "╝");

    EXPECT_EQ(s.at(1, 1).attr, 0x4E);
    EXPECT_EQ(s.at(9, 15).attr, 0x4E);
    EXPECT_EQ(s.at(9, 16).attr, 0x70);
    EXPECT_EQ(s.at(13, 30).attr, 0x70);
    EXPECT_EQ(s.at(13, 31).attr, 0x4E);
    EXPECT_EQ(s.cursorRow(), 9);
    EXPECT_EQ(s.cursorCol(), 16);
}

TEST(Shell, CtrlEnterOpensTheMenuWithTheFirstItemHighlighted) {
    ShellRun run({"1", "0", "Tab", "2", "0", "Ctrl-J"});
    const Screen& s = run.screen;
    EXPECT_EQ(run.shell.table().a, 10);
    EXPECT_EQ(run.shell.table().b, 20);
    expectRow(s, 4, "║" + std::string(44, ' ') + "╒" + repeat("═", 28) + "╕    ║");
    EXPECT_EQ(s.row(5), "║" + std::string(44, ' ') + "│Sensitivity/Specificity     │    ║");
    EXPECT_EQ(s.text(14, 46, 35), "│Quit                        │    ║");
    EXPECT_EQ(s.at(15, 46).ch, 0xD4);
    EXPECT_EQ(s.at(15, 75).ch, 0xBE);
    EXPECT_EQ(s.at(5, 47).attr, 0x6E);
    EXPECT_EQ(s.at(5, 74).attr, 0x6E);
    EXPECT_EQ(s.at(6, 47).attr, 0x0E);
    EXPECT_EQ(s.at(4, 46).attr, 0x0A);
    EXPECT_FALSE(s.cursorVisible());
    // The start-up prompt is blanked once the table is entered.
    EXPECT_EQ(s.text(4, 2, 40), std::string(40, ' '));
}

TEST(Shell, EscInTheFirstEntryRestartsTheFormAtA) {
    ShellRun run({"5", "Tab", "7", "Esc"});
    EXPECT_EQ(run.shell.table().a, 5);
    EXPECT_EQ(run.shell.table().b, 0);
    EXPECT_EQ(run.screen.text(9, 16, 5), "5    ");
    EXPECT_EQ(run.screen.cursorRow(), 9);
    EXPECT_EQ(run.screen.cursorCol(), 16);
    EXPECT_EQ(run.screen.text(4, 5, 5), "Press"); // still in the form: no menu
}

TEST(Shell, QuitClearsTheScreenAndEndsWithZero) {
    ShellRun run({"Ctrl-J", "Q", "Enter"});
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_EQ(run.screen.toText(), repeat(std::string(80, ' ') + "\n", 25));
    EXPECT_EQ(run.screen.cursorRow(), 1);
    EXPECT_EQ(run.screen.cursorCol(), 1);
}

TEST(Shell, DismissalReopensTheMenuAtTheSameItem) {
    ShellRun run({"Ctrl-J", "End", "Up", "Up", "Up", "Up", "Esc", "MouseRight@1,1"});
    EXPECT_EQ(run.shell.menuChoice(), 6);
    EXPECT_EQ(run.screen.at(10, 47).attr, 0x6E); // item 6 on row 10, the menu open again
    EXPECT_EQ(run.shell.helpTopic(), 1);
}

TEST(Shell, MenuItemsSetTheirHelpTopic) {
    struct {
        const char* letter;
        int item;
        std::uint16_t topic;
    } cases[] = {
        {"S", 1, 3}, {"C", 2, 4}, {"L", 3, 10}, {"M", 4, 8},
        {"O", 5, 9}, {"T", 6, 5}, {"K", 7, 7},  {"D", 8, 6},
    };
    for (const auto& c : cases) {
        // An empty table: the guard refuses it, and the topic is set all the same.
        ShellRun run({"Ctrl-J", c.letter, "Enter", "F1"});
        EXPECT_EQ(run.shell.menuChoice(), c.item) << c.letter;
        EXPECT_EQ(run.shell.helpTopic(), c.topic) << c.letter;
        ASSERT_EQ(run.helpTopics.size(), 1u) << c.letter;
        EXPECT_EQ(run.helpTopics[0], c.topic) << c.letter;
    }
}

TEST(Shell, HelpTopicFollowsTheStep) {
    ShellRun run({"F1", "MouseBoth@3,3", "Ctrl-J", "F1", "R", "Enter", "F1", "Ctrl-J", "F1"});
    EXPECT_EQ(run.helpTopics, (std::vector<std::uint16_t>{1, 1, 1, 2, 2}));
    // The help keys never reach the form: the field of a still shows its 0.
    EXPECT_EQ(run.screen.text(9, 16, 5), "0    ");
}

TEST(Shell, HelpOpensOverHelpOnceAndNoDeeper) {
    // A help handler that reads one key through the hook, as the help window's topic index does.
    MemoryScreen screen;
    ScriptedKeys keys{"F1", "F1", "F1", "a", "b", "5"};
    int requests = 0;
    Shell shell(screen, keys, [&](std::uint16_t, KeySource& hooked) {
        ++requests;
        hooked.next();
    });
    try {
        shell.run();
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(requests, 2);       // the first request and one over it
    EXPECT_EQ(screen.beeps(), 1); // the third F1 only beeps
    EXPECT_EQ(shell.table().a, 0);
    EXPECT_EQ(screen.text(9, 16, 5), "5    "); // the form got the key after help
}

TEST(Shell, ReturnToTableUsesItsOwnPromptAndBlanksItAfter) {
    ShellRun during({"Ctrl-J", "R", "Enter"});
    EXPECT_EQ(during.screen.text(4, 5, 38), "Press ctrl-enter for calculations menu");
    EXPECT_EQ(during.shell.helpTopic(), 2);
    EXPECT_TRUE(during.screen.cursorVisible());

    ShellRun after({"Ctrl-J", "R", "Enter", "3", "Ctrl-J"});
    EXPECT_EQ(after.screen.text(4, 5, 38), std::string(38, ' '));
    EXPECT_EQ(after.shell.menuChoice(), 9);
    EXPECT_EQ(after.screen.at(13, 47).attr, 0x6E); // "Return to table" highlighted
    EXPECT_EQ(after.shell.table().a, 3);
}

TEST(Shell, TheGuardRefusesAnEmptyColumnAndClearsThePreviousResult) {
    ShellRun run({"Ctrl-J", "Enter"});
    const std::string message =
        "You must have both positive and negative cases to perform this operation";
    EXPECT_EQ(run.screen.row(22), "║ " + message + std::string(78 - 1 - message.size(), ' ') + "║");
    for (int r : {19, 20, 21, 23, 24}) {
        EXPECT_EQ(run.screen.row(r), "║" + std::string(78, ' ') + "║") << r;
    }
    EXPECT_EQ(run.shell.menuChoice(), 1);
}

TEST(Shell, MenuLeavesTheScreenUnderItAsItWas) {
    ShellRun before({"1", "Tab", "2"});
    ShellRun after({"1", "Tab", "2", "Ctrl-J", "Down", "Down", "Esc", "R", "Enter"});
    // The menu has closed and the form runs again: every cell the menu covered is as it was.
    for (int r = 4; r <= 15; ++r) {
        for (int c = 46; c <= 75; ++c) {
            ASSERT_EQ(after.screen.at(r, c), before.screen.at(r, c))
                << "row " << r << " column " << c;
        }
    }
}

} // namespace
} // namespace varnok
