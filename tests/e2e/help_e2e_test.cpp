// Context help in the real varnok on a pseudo-terminal: F1 in the entry form shows the topic of the
// table, a cross-reference is followed, and Esc gives back the screen exactly as it was.
#include "vt_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace varnok::e2e {
namespace {

// The title in the help window's top frame: the text between the frame lines of row 1.
std::string helpTitle(const VtSession& vt) {
    const std::string top = vt.row(1);
    const std::string line = "═";
    auto start = top.find(line + " ");
    auto end = top.find(" " + line, start == std::string::npos ? 0 : start + line.size());
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    start += line.size() + 1;
    return top.substr(start, end - start);
}

// The help window is drawn whole: the terminal paints top to bottom, so its bottom frame comes
// last.
bool helpWindowOpen(const VtSession& vt) {
    const std::string bottom = vt.row(20);
    return vt.text(1, 1, 1) == "♦" && vt.text(20, 1, 1) == "╘" && !vt.cursorVisible() &&
           (bottom.find("↓") != std::string::npos || bottom.find("╛") != std::string::npos);
}

bool indexOpen(const VtSession& vt) {
    // The index has no page arrows: its bottom corner shows once the list is drawn.
    return helpWindowOpen(vt) && helpTitle(vt) == "Topics" &&
           vt.row(20).find("↓") == std::string::npos &&
           vt.row(2).find("Entering the table") != std::string::npos;
}

VtOptions varnok() {
    VtOptions options;
    options.argv = {VARNOK_BINARY};
    return options;
}

// The entry form is painted whole, its last field included, and the cursor stands in the field of
// a.
bool formShown(const VtSession& vt) {
    return vt.cell(25, 80).text == "╝" && vt.cell(9, 16).text == "0" &&
           vt.cell(13, 26).text == "0" && vt.cursorRow() == 9 && vt.cursorCol() == 16;
}

TEST(HelpEndToEnd, F1ShowsTheTableTopicFollowsACrossReferenceAndEscRestoresTheScreen) {
    VtSession vt(varnok());
    ASSERT_TRUE(vt.waitFor([&] { return formShown(vt); })) << vt.dump();
    const std::vector<std::string> form = vt.snapshot();

    vt.send("\033OP"); // F1
    ASSERT_TRUE(vt.waitFor([&] {
        return helpWindowOpen(vt) && helpTitle(vt) == "Entering the table";
    })) << vt.dump();
    const std::vector<std::string> withHelp = vt.snapshot();
    EXPECT_TRUE(
        std::equal(form.begin() + 20 * 80, form.begin() + 25 * 80, withHelp.begin() + 20 * 80))
        << "the rows below the window stay as they were\n"
        << vt.dump();

    vt.send("\r"); // Enter follows the highlighted cross-reference
    ASSERT_TRUE(vt.waitFor([&] {
        const std::string shown = helpTitle(vt);
        return helpWindowOpen(vt) && !shown.empty() && shown != "Entering the table";
    })) << vt.dump();

    vt.send("\033"); // Esc
    ASSERT_TRUE(vt.waitFor([&] { return vt.snapshot() == form; })) << vt.dump();
    EXPECT_EQ(vt.cursorRow(), 9);
    EXPECT_EQ(vt.cursorCol(), 16);
    EXPECT_TRUE(vt.cursorVisible());

    vt.send("7\t"); // the form still takes keys after help
    EXPECT_TRUE(vt.waitFor([&] { return vt.cell(9, 16).text == "7"; })) << vt.dump();
}

// F1 in the help window opens the topic index; F1 there is a help request of its own, whose window
// opens over the index and, when it closes, leaves the index exactly as it was.
TEST(HelpEndToEnd, SecondRequestFromTheTopicIndexGivesTheIndexBack) {
    VtSession vt(varnok());
    ASSERT_TRUE(vt.waitFor([&] { return formShown(vt); })) << vt.dump();
    const std::vector<std::string> form = vt.snapshot();

    vt.send("\033OP");
    ASSERT_TRUE(vt.waitFor([&] {
        return helpWindowOpen(vt) && helpTitle(vt) == "Entering the table";
    })) << vt.dump();
    vt.send("\033OP");
    ASSERT_TRUE(vt.waitFor([&] { return indexOpen(vt); })) << vt.dump();
    const std::vector<std::string> index = vt.snapshot();

    vt.send("\033OP");
    ASSERT_TRUE(vt.waitFor([&] {
        return helpWindowOpen(vt) && helpTitle(vt) == "Entering the table";
    })) << vt.dump();
    vt.send("\033");
    ASSERT_TRUE(vt.waitFor([&] { return vt.snapshot() == index; })) << vt.dump();

    vt.send("\033");
    ASSERT_TRUE(vt.waitFor([&] { return vt.snapshot() == form; })) << vt.dump();
}

// Backspace goes back on every terminal, where Alt-F1 may not arrive.
TEST(HelpEndToEnd, BackspaceGoesBackToTheTopicBefore) {
    VtSession vt(varnok());
    ASSERT_TRUE(vt.waitFor([&] { return formShown(vt); })) << vt.dump();
    vt.send("\033OP");
    ASSERT_TRUE(vt.waitFor([&] {
        return helpWindowOpen(vt) && helpTitle(vt) == "Entering the table";
    })) << vt.dump();
    const std::vector<std::string> first = vt.snapshot();
    vt.send("\r");
    ASSERT_TRUE(vt.waitFor([&] {
        const std::string shown = helpTitle(vt);
        return helpWindowOpen(vt) && !shown.empty() && shown != "Entering the table";
    })) << vt.dump();
    vt.send("\x7f");
    EXPECT_TRUE(vt.waitFor([&] { return vt.snapshot() == first; })) << vt.dump();
}

// The program alone in a directory, with no help file there, in the current directory or on PATH:
// the first help request gives the terminal back, writes the message and ends with exit code 1.
TEST(HelpEndToEnd, MissingHelpFileEndsTheProgramWithItsMessage) {
    namespace fs = std::filesystem;
    // The last place searched is the data directory of an installed Varnok.
    ASSERT_FALSE(fs::exists(fs::path(VARNOK_DATA_DIR) / "vrnHELP.HLP"))
        << "a Varnok is installed with its help file in " << VARNOK_DATA_DIR
        << "; this test needs a machine without one";
    std::string pattern = (fs::temp_directory_path() / "varnok-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    fs::copy_file(VARNOK_BINARY, dir / "varnok");
    fs::permissions(dir / "varnok", fs::perms::owner_all);
    const fs::path saved = fs::current_path();
    fs::current_path(dir);

    VtOptions options;
    options.argv = {(dir / "varnok").string()};
    options.env["PATH"] = dir.string();
    int exitCode = -1;
    {
        VtSession vt(options);
        fs::current_path(saved);
        EXPECT_TRUE(vt.waitFor([&] { return formShown(vt); })) << vt.dump();
        vt.send("\033OP");
        exitCode = vt.waitExit();
        EXPECT_FALSE(vt.altScreen()) << "the terminal is given back";
        EXPECT_NE(vt.output().find("Help file vrnhELP.HLP not found"), std::string::npos)
            << vt.dump();
    }
    fs::current_path(saved);
    fs::remove_all(dir);
    EXPECT_EQ(exitCode, 1);
}

} // namespace
} // namespace varnok::e2e
