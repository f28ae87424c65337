// A job-control stop from outside: while varnok is stopped the terminal is the shell's again (no
// mouse reports, no modified keys, the normal screen), and after SIGCONT the screen is back as it
// was and takes keys again.
#include "vt_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace varnok::e2e {
namespace {

constexpr char mouseOff[] = "\033[?1000l";
constexpr char otherKeysOff[] = "\033[>4m";
constexpr char otherKeysOn[] = "\033[>4;1m";

VtOptions varnok() {
    VtOptions options;
    options.argv = {VARNOK_BINARY};
    options.asJob = true;
    return options;
}

bool cursorAt(VtSession& vt, int row, int col) {
    return vt.waitFor([&] { return vt.cursorRow() == row && vt.cursorCol() == col; });
}

TEST(StopContinue, AStopGivesTheTerminalBackAndContinuingPaintsTheScreenAgain) {
    VtSession vt(varnok());
    ASSERT_TRUE(vt.waitFor([&] { return vt.cell(25, 80).text == "╝" && vt.cursorCol() == 16; }))
        << vt.dump();
    vt.send("345");
    ASSERT_TRUE(cursorAt(vt, 9, 19)) << vt.dump();
    ASSERT_TRUE(vt.mouseReporting());
    ASSERT_TRUE(vt.altScreen());
    const std::vector<std::string> before = vt.snapshot();

    // Twice, so that the handler is back in place after the first continue.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round));
        const std::size_t mark = vt.output().size();
        vt.signal(SIGTSTP);
        ASSERT_TRUE(vt.waitStopped()) << vt.dump();
        ASSERT_TRUE(vt.waitFor([&] { return !vt.altScreen(); })) << vt.dump();
        const std::string told = vt.output().substr(mark);
        EXPECT_NE(told.find(mouseOff), std::string::npos) << "mouse reporting stays on";
        EXPECT_NE(told.find(otherKeysOff), std::string::npos) << "modifyOtherKeys stays on";
        EXPECT_FALSE(vt.mouseReporting());
        EXPECT_TRUE(vt.cursorVisible());

        const std::size_t stoppedAt = vt.output().size();
        vt.signal(SIGCONT);
        ASSERT_TRUE(vt.waitFor([&] { return vt.altScreen() && vt.snapshot() == before; }))
            << vt.dump();
        EXPECT_TRUE(vt.mouseReporting());
        EXPECT_NE(vt.output().find(otherKeysOn, stoppedAt), std::string::npos);
    }

    // The count being typed is still there to be accepted, and the keys work as before.
    vt.send("\t");
    ASSERT_TRUE(cursorAt(vt, 9, 26)) << vt.dump();
    EXPECT_EQ(vt.text(9, 16, 5), "345  ");
    vt.send("\x1b[<0;17;13M\x1b[<0;17;13m");
    EXPECT_TRUE(vt.waitFor([&] { return vt.cursorRow() == 13; })) << vt.dump();
}

TEST(StopContinue, OnATerminalTooSmallTheSizeNoticeComesBack) {
    VtOptions options = varnok();
    options.rows = 20;
    options.cols = 60;
    VtSession vt(options);
    ASSERT_TRUE(vt.waitForText(2, "this one is 60x20.")) << vt.dump();
    vt.signal(SIGTSTP);
    ASSERT_TRUE(vt.waitStopped()) << vt.dump();
    ASSERT_TRUE(vt.waitFor([&] { return !vt.altScreen(); })) << vt.dump();
    vt.signal(SIGCONT);
    ASSERT_TRUE(vt.waitFor([&] {
        return vt.altScreen() && vt.row(2).find("this one is 60x20.") != std::string::npos;
    })) << vt.dump();
    vt.resize(25, 80);
    EXPECT_TRUE(vt.waitFor([&] { return vt.cell(25, 80).text == "╝" && vt.cursorCol() == 16; }))
        << vt.dump();
}

} // namespace
} // namespace varnok::e2e
