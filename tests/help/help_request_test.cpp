// A help request from end to end: finding and opening the help file, the window, and what it
// reports when the file cannot be opened.
#include "help/help_request.hpp"
#include "help_image.hpp"
#include "testing/screen_testing.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnok::help {
namespace {

using test::Bytes;
using test::TempDir;

// Runs the test from another current directory and goes back afterwards.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::string& path) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Neither the current directory, nor the program's, nor PATH holds a help file.
SearchPlaces placesIn(const std::string& directory) {
    return SearchPlaces{directory + "/varnok", directory, std::nullopt};
}

void paint(Screen& screen) {
    for (int r = 1; r <= Screen::rows; ++r) {
        screen.put(r, 1, std::string(Screen::cols, static_cast<char>('a' + r)), 0x4E);
    }
    screen.setCursor(9, 16);
    screen.showCursor(true);
}

struct FailureCase {
    const char* what;
    std::function<void(const TempDir&)> make;
    std::string message;
};

TEST(HelpRequest, HelpFileThatCannotBeOpenedGivesItsMessageAndNoWindow) {
    Bytes wrongSignature(28, 0);
    std::copy_n("TPH3", 4, wrongSignature.begin());
    const FailureCase cases[] = {
        {"no file anywhere", [](const TempDir&) {}, "Help file vrnhELP.HLP not found"},
        {"a directory of that name",
         [](const TempDir& dir) { std::filesystem::create_directory(dir.file("vrnHELP.HLP")); },
         "Help file vrnhELP.HLP not found"},
        {"shorter than its header",
         [](const TempDir& dir) { dir.write("vrnHELP.HLP", Bytes(27, 'T')); },
         "Unexpected end of file reading vrnHELP.HLP"},
        {"a wrong signature", [&](const TempDir& dir) { dir.write("vrnHELP.HLP", wrongSignature); },
         "Help file has invalid format"},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        c.make(dir);
        CurrentDirectory here(dir.path());
        MemoryScreen screen;
        paint(screen);
        const MemoryScreen before = screen;
        OpenedHelpWindow opened = openHelpWindow(screen, 1, placesIn(dir.path()));
        EXPECT_NE(opened.status, statusOpened) << c.what;
        EXPECT_FALSE(opened.window) << c.what;
        EXPECT_EQ(opened.failure(), c.message) << c.what;
        EXPECT_EQ(testing::difference(before, screen), "")
            << c.what << ": the screen is left as it was";
    }
}

TEST(HelpRequest, UnreadableHelpFileGivesTheSystemsCode) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "every file is readable for root";
    }
    TempDir dir;
    const std::string file = dir.write("vrnHELP.HLP", test::soundImage().bytes());
    ::chmod(file.c_str(), 0);
    CurrentDirectory here(dir.path());
    MemoryScreen screen;
    OpenedHelpWindow opened = openHelpWindow(screen, 1, placesIn(dir.path()));
    EXPECT_EQ(opened.status, EACCES);
    EXPECT_EQ(opened.failure(), "Help initialization error " + std::to_string(EACCES));
}

// The help file in a PATH directory, away from the current one. Each request starts with an empty
// history: going back in the second one does nothing.
TEST(HelpRequest, EachRequestOpensTheFileAnewWithAnEmptyHistory) {
    TempDir current;
    TempDir installed;
    installed.write("vrnHELP.HLP", test::soundImage().bytes());
    CurrentDirectory here(current.path());
    const SearchPlaces places{current.path() + "/varnok", "/nonexistent:" + installed.path(),
                              std::nullopt};

    MemoryScreen screen;
    paint(screen);
    const MemoryScreen before = screen;
    std::vector<std::string> titles;
    auto look = [&](const Screen& shown) { titles.push_back(shown.text(1, 2, 58)); };

    for (const char* firstKey : {"Enter", "Alt-F1"}) {
        OpenedHelpWindow opened = openHelpWindow(screen, 1, places);
        ASSERT_TRUE(opened.window);
        ScriptedKeys script{firstKey, "Esc"};
        std::vector<MemoryScreen> seen;
        testing::WatchedKeys keys(screen, script, seen);
        EXPECT_EQ(testing::runWindow(*opened.window, screen, keys).kind, Outcome::Closed);
        for (const MemoryScreen& shown : seen) {
            look(shown);
        }
    }

    ASSERT_EQ(titles.size(), 4u);
    EXPECT_NE(titles[1].find(" Second "), std::string::npos) << titles[1];
    EXPECT_NE(titles[3].find(" First "), std::string::npos)
        << "nothing to go back to: " << titles[3];
    EXPECT_EQ(testing::difference(before, screen), "");
}

TEST(HelpRequest, TopicMissingFromTheFileShowsNothing) {
    TempDir dir;
    dir.write("vrnHELP.HLP", test::soundImage().bytes());
    CurrentDirectory here(dir.path());
    MemoryScreen screen;
    paint(screen);
    const MemoryScreen before = screen;
    for (std::uint16_t topic : {0, 3, 10}) {
        OpenedHelpWindow opened = openHelpWindow(screen, topic, placesIn(dir.path()));
        EXPECT_EQ(opened.status, statusOpened) << topic;
        EXPECT_FALSE(opened.window) << topic;
        EXPECT_EQ(testing::difference(before, screen), "") << topic;
    }
}

} // namespace
} // namespace varnok::help
