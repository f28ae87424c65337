// The harness itself, on ordinary shell commands: if these fail, the other end-to-end tests mean
// nothing.
#include "vt_harness.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace varnok::e2e {
namespace {

VtOptions shell(const std::string& script, int rows = 25, int cols = 80) {
    VtOptions options;
    options.argv = {"/bin/sh", "-c", script};
    options.rows = rows;
    options.cols = cols;
    return options;
}

TEST(VtHarness, ReadsTextColoursAndTheExitCode) {
    VtSession vt(shell(
        "printf 'plain \\033[1;31mred\\033[0m \\033[93;44mbright\\033[0m\\n'; tput cols; exit 3"));
    ASSERT_EQ(vt.waitExit(), 3) << vt.dump();
    EXPECT_EQ(vt.row(1).substr(0, 18), "plain red bright  ");
    EXPECT_EQ(vt.row(2).substr(0, 3), "80 ");
    VtCell plain = vt.cell(1, 1);
    EXPECT_EQ(plain.fg, -1);
    EXPECT_EQ(plain.bg, -1);
    VtCell red = vt.cell(1, 7);
    EXPECT_EQ(red.text, "r");
    EXPECT_EQ(red.fg, 1);
    EXPECT_TRUE(red.bold);
    VtCell bright = vt.cell(1, 11);
    EXPECT_EQ(bright.fg, 11);
    EXPECT_EQ(bright.bg, 4);
    EXPECT_FALSE(bright.bold);
}

TEST(VtHarness, SendsKeysAndResizesTheTerminal) {
    VtSession vt(
        shell("stty raw -echo; head -c 3 >/dev/null; stty size; head -c 1 >/dev/null; stty size"));
    vt.send("ab");
    vt.send("c");
    ASSERT_TRUE(vt.waitForText(1, "25 80")) << vt.dump();
    vt.resize(30, 100);
    vt.send("d");
    ASSERT_EQ(vt.waitExit(), 0);
    EXPECT_EQ(vt.rows(), 30);
    EXPECT_NE(vt.output().find("30 100"), std::string::npos) << vt.dump();
}

TEST(VtHarness, GivesUpOnAConditionThatNeverHolds) {
    VtSession vt(shell("printf 'ready'; sleep 30"));
    ASSERT_TRUE(vt.waitForText(1, "ready"));
    EXPECT_FALSE(vt.waitForText(1, "never", std::chrono::milliseconds(200)));
    vt.signal(SIGTERM);
    EXPECT_EQ(vt.waitExit(), 128 + SIGTERM);
}

TEST(VtHarness, CountsBellsAndSeesTheCursorHidden) {
    VtSession vt(shell("printf '\\a\\a\\033[?25lhidden'; exit 0"));
    ASSERT_EQ(vt.waitExit(), 0);
    EXPECT_EQ(vt.bells(), 2);
    EXPECT_FALSE(vt.cursorVisible());
    EXPECT_EQ(vt.cursorRow(), 1);
    EXPECT_EQ(vt.cursorCol(), 7);
}

TEST(VtHarness, RunsAProgramWithoutATerminal) {
    PlainRun run =
        runWithoutTerminal({"/bin/sh", "-c", "test -t 0 || echo 'no tty' >&2; echo out; exit 4"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.errors, "no tty\n");
    EXPECT_EQ(run.output, "out\n");
}

TEST(VtHarness, PutsStandardErrorAsideWhenInputIsNotTheTerminal) {
    VtOptions options =
        shell("test -t 0 || echo 'input is not a tty' >&2; test -t 1 && echo 'output is'; exit 5");
    options.stdinFromNull = true;
    VtSession vt(options);
    ASSERT_EQ(vt.waitExit(), 5);
    EXPECT_EQ(vt.errorOutput(), "input is not a tty\n");
    EXPECT_EQ(vt.row(1).substr(0, 10), "output is ");
}

TEST(VtHarness, FailsLoudlyWhenTheProgramCannotStart) {
    VtOptions options;
    options.argv = {"/nonexistent/program"};
    VtSession vt(options);
    EXPECT_EQ(vt.waitExit(), 127);
    EXPECT_NE(vt.row(1).find("cannot run /nonexistent/program"), std::string::npos) << vt.dump();
}

} // namespace
} // namespace varnok::e2e
