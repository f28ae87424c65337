// The help window over the in-memory screen: frame, pages, the key table, the history, the topic
// index, the mouse, and the screen put back when it closes.
#include "help/help_window.hpp"
#include "help_image.hpp"
#include "testing/screen_testing.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace varnok::help {
namespace {

using test::Bytes;
using test::HelpImage;
using test::ImageTopic;

constexpr Attr frameColour = 0x70;
constexpr Attr textColour = 0x0E;
constexpr Attr titleColour = 0xCF;
constexpr Attr highlightColour = 0x4E;

// Pieces of a decoded topic text.
Bytes plain(const std::string& text) { return Bytes(text.begin(), text.end()); }
// Built by appending byte by byte: inserting the text into the four-byte start drew a false
// out-of-bounds warning from GCC 12's inlined copy.
Bytes ref(std::uint16_t target, const std::string& visible) {
    Bytes out;
    out.reserve(visible.size() + 5);
    out.push_back(4);
    out.push_back(static_cast<std::uint8_t>(target & 0xFF));
    out.push_back(static_cast<std::uint8_t>(target >> 8));
    out.push_back(5);
    for (char ch : visible) {
        out.push_back(static_cast<std::uint8_t>(ch));
    }
    out.push_back(5);
    return out;
}
const Bytes lineBreak{13};
const Bytes pageBreak{12};
const Bytes endCode{0};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Topic 1 has three pages. Page 1, by line and column inside the frame:
//   1: "Second" at 8 (to 2), "Third" at 19 (to 3)   3: "Alpha" at 10 (to 3), "Beta" at 25 (to 2)
//   4: "Topics" at 2 (the index)
// Page 2: "Gamma" (to 2) and "Delta" (to 3) on line 2; page 3: "Missing" (to the absent topic 4).
HelpImage fixtureImage() {
    HelpImage image;
    Bytes first = join({plain("Intro "),     ref(2, "Second"),
                        plain(" and "),      ref(3, "Third"),
                        lineBreak,           plain("plain"),
                        lineBreak,           plain("        "),
                        ref(3, "Alpha"),     plain("          "),
                        ref(2, "Beta"),      lineBreak,
                        ref(0, "Topics"),    lineBreak,
                        pageBreak,           plain("Page two"),
                        lineBreak,           plain("  "),
                        ref(2, "Gamma"),     plain(" "),
                        ref(3, "Delta"),     pageBreak,
                        plain("Page three"), lineBreak,
                        ref(4, "Missing"),   endCode});
    Bytes second = join({plain("Back to "), ref(1, "the table"), lineBreak, plain("Index: "),
                         ref(0, "Topics"), endCode});
    ImageTopic missing("Missing", {});
    missing.absent = true;
    image.topics = {{"Entering the table", first},
                    {"Second", second},
                    {"Third", join({plain("Nothing here."), endCode})},
                    missing};
    image.index = {1, 2, 3, 4};
    return image;
}

// Something on every cell of the screen, and the cursor in a field, to see it all come back.
void paintBackground(Screen& screen) {
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string text;
        for (int c = 1; c <= Screen::cols; ++c) {
            text.push_back(static_cast<char>('A' + (r * 7 + c) % 26));
        }
        screen.put(r, 1, text, static_cast<Attr>(0x10 + r));
    }
    screen.setCursor(9, 16);
    screen.showCursor(true);
}

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The characters inside the window (rows 2-19, columns 2-59) that stand in one colour.
std::string inColour(const Screen& screen, Attr attr) {
    std::string found;
    for (int r = 2; r <= 19; ++r) {
        for (int c = 2; c <= 59; ++c) {
            if (screen.at(r, c).attr == attr) {
                found += screen.text(r, c, 1);
            }
        }
    }
    return trimmed(found);
}

std::string titleOf(const Screen& screen) {
    std::string title;
    for (int c = 1; c <= 60; ++c) {
        if (screen.at(1, c).attr == titleColour) {
            title += screen.text(1, c, 1);
        }
    }
    return title;
}

// The first text line of the page shown.
std::string firstLine(const Screen& screen) { return trimmed(screen.text(2, 2, 58)); }

using testing::difference;
using testing::repeated;
using testing::WatchedKeys;

// A window on the topic run to its end: true when the user closed it, false when the topic or one
// reached from it cannot be shown. historySize: the topics the window could go back to at its end.
bool showTopic(Screen& screen, KeySource& keys, HelpFile& file, const HelpWindowRequest& request,
               std::uint16_t topic, std::size_t& historySize) {
    HelpWindow window(screen, file, request);
    historySize = 0;
    if (window.open(topic).kind != Outcome::Handled) {
        return false;
    }
    const bool closed = testing::runWindow(window, screen, keys).kind == Outcome::Closed;
    historySize = window.history().size();
    return closed;
}

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        paintBackground(screen);
        before = screen;
    }

    // Shows the topic with every key of the script; the window and the index read the same keys.
    bool show(const std::vector<std::string>& keys, std::uint16_t topic = 1,
              const HelpImage& image = fixtureImage(), const HelpWindowRequest& request = {}) {
        opened = test::openImage(image);
        EXPECT_EQ(opened.status, statusOpened);
        ScriptedKeys script(keys);
        WatchedKeys watched(screen, script, seen);
        bool result = showTopic(screen, watched, opened.file, request, topic, historySize);
        EXPECT_TRUE(script.empty()) << script.remaining() << " keys were not read";
        return result;
    }
    // The screen when the last key of the script was read.
    const MemoryScreen& last() const { return seen.back(); }

    MemoryScreen screen;
    MemoryScreen before;
    std::vector<MemoryScreen> seen;
    OpenedHelpFile opened;
    std::size_t historySize = 0;
};

struct FrameCase {
    std::uint16_t topic;
    std::vector<std::string> keys;
    std::string top;
    std::string bottom;
    int blockRow; // 0 when there is no page bar
};

TEST_F(HelpWindowTest, FrameCarriesTitleMarksAndPageIndicator) {
    const std::string line = "═";
    const std::string topTitled =
        "♦" + repeated(line, 19) + " Entering the table " + repeated(line, 19);
    // clang-format off
    const FrameCase cases[] = {
        {1, {}, topTitled + "↑", "╘" + repeated(line, 50) + " PgDn " + repeated(line, 2) + "↓", 2},
        {1, {"PgDn"}, topTitled + "↑", "╘" + repeated(line, 45) + " PgUp/PgDn " + repeated(line, 2) + "↓", 11},
        {1, {"End"}, topTitled + "↑", "╘" + repeated(line, 45) + " PgUp " + repeated(line, 7) + "↓", 19},
        {3, {}, "♦" + repeated(line, 25) + " Third " + repeated(line, 26) + "╕",
         "╘" + repeated(line, 58) + "╛", 0},
    };
    // clang-format on
    for (const FrameCase& c : cases) {
        seen.clear();
        std::vector<std::string> keys = c.keys;
        keys.push_back("Esc");
        EXPECT_TRUE(show(keys, c.topic));
        const MemoryScreen& shown = last();
        SCOPED_TRACE("topic " + std::to_string(c.topic) + " after " +
                     std::to_string(c.keys.size()) + " keys");
        EXPECT_EQ(shown.text(1, 1, 60), c.top);
        EXPECT_EQ(shown.text(20, 1, 60), c.bottom);
        for (int r = 2; r <= 19; ++r) {
            EXPECT_EQ(shown.text(r, 1, 1), "│");
            EXPECT_EQ(shown.text(r, 60, 1), r == c.blockRow ? "▓" : "│") << "row " << r;
        }
        EXPECT_EQ(shown.text(1, 61, 20), before.text(1, 61, 20)) << "the window ends at its width";
    }
}

TEST_F(HelpWindowTest, ColoursOfFrameTitleTextAndCrossReferences) {
    HelpWindowRequest request;
    request.colours = {0x70, 0x0E, 0xCF, 0x4E, 0x0B, 0x70, 0x70, 0x70};
    EXPECT_TRUE(show({"Esc"}, 1, fixtureImage(), request));
    const MemoryScreen& shown = last();
    EXPECT_EQ(titleOf(shown), " Entering the table ");
    for (int c : {1, 2, 20, 41, 60}) {
        EXPECT_EQ(shown.at(1, c).attr, frameColour) << "top frame column " << c;
        EXPECT_EQ(shown.at(20, c).attr, frameColour) << "bottom frame column " << c;
    }
    EXPECT_EQ(shown.at(2, 60).attr, frameColour) << "the page block";
    EXPECT_EQ(inColour(shown, highlightColour), "Second");
    EXPECT_EQ(inColour(shown, 0x0B), "ThirdAlphaBetaTopics");
    EXPECT_EQ(shown.text(2, 3, 6), "Intro ");
    EXPECT_EQ(shown.at(2, 3).attr, textColour);
    EXPECT_EQ(shown.at(2, 2).attr, textColour) << "one blank column inside the frame";
    EXPECT_EQ(shown.text(2, 2, 1), " ");
    EXPECT_FALSE(shown.cursorVisible());
}

TEST_F(HelpWindowTest, NarrowWindowHasNoPageIndicator) {
    HelpImage image = fixtureImage();
    image.windowWidth = 16;
    image.titleSize = 0;
    EXPECT_TRUE(show({"PgDn", "Esc"}, 1, image));
    EXPECT_EQ(last().text(20, 1, 16), "╘" + repeated("═", 14) + "↓");
}

struct KeyCase {
    std::vector<std::string> keys;
    std::string highlighted;
    std::string firstLine;
};

TEST_F(HelpWindowTest, KeyTableMovesTheHighlightAndTurnsPages) {
    const std::string page1 = "Intro Second and Third";
    const std::string page2 = "Page two";
    const std::string page3 = "Page three";
    // clang-format off
    const KeyCase cases[] = {
        {{}, "Second", page1},
        {{"Down"}, "Alpha", page1},
        {{"Ctrl-X"}, "Alpha", page1},
        {{"Ctrl-Z"}, "Alpha", page1},
        {{"Right", "Down"}, "Beta", page1},
        {{"Right", "Down", "Down"}, "Topics", page1},
        {{"Down", "Down", "Down"}, "Second", page1},
        {{"Up"}, "Topics", page1},
        {{"Ctrl-E"}, "Topics", page1},
        {{"Ctrl-W"}, "Topics", page1},
        {{"Up", "Up"}, "Alpha", page1},
        {{"Down", "Right", "Up"}, "Third", page1},
        {{"Right"}, "Third", page1},
        {{"Ctrl-D"}, "Third", page1},
        {{"Left"}, "Topics", page1},
        {{"Ctrl-S"}, "Topics", page1},
        {{"Left", "Right"}, "Second", page1},
        {{"PgDn"}, "Gamma", page2},
        {{"Ctrl-C"}, "Gamma", page2},
        {{"PgDn", "Right", "Right"}, "Gamma", page2},
        {{"PgDn", "PgDn"}, "Missing", page3},
        {{"PgDn", "PgDn", "PgDn"}, "Missing", page3},
        {{"PgUp"}, "Second", page1},
        {{"Down", "PgUp"}, "Alpha", page1},
        {{"PgDn", "PgUp"}, "Second", page1},
        {{"PgDn", "Ctrl-R"}, "Second", page1},
        {{"End"}, "Missing", page3},
        {{"Ctrl-Q", "C"}, "Missing", page3},
        {{"Ctrl-Q", "c"}, "Missing", page3},
        {{"Ctrl-Q", "Ctrl-C"}, "Missing", page3},
        {{"End", "Home"}, "Second", page1},
        {{"End", "Ctrl-Q", "r"}, "Second", page1},
        {{"Ctrl-Q", "x", "Down"}, "Alpha", page1},
        {{"x", "Tab", "Ins", "MouseMiddle@5,5"}, "Second", page1},
        {{"Alt-F1"}, "Second", page1},
        {{"Backspace"}, "Second", page1},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        seen.clear();
        std::vector<std::string> keys = c.keys;
        keys.push_back("Esc");
        EXPECT_TRUE(show(keys));
        std::string name;
        for (const std::string& k : c.keys) {
            name += k + " ";
        }
        EXPECT_EQ(inColour(last(), highlightColour), c.highlighted) << "after " << name;
        EXPECT_EQ(firstLine(last()), c.firstLine) << "after " << name;
        EXPECT_EQ(titleOf(last()), " Entering the table ") << "after " << name;
    }
}

// Moving the highlight draws only the two cross-references again, and leaves nothing behind.
TEST_F(HelpWindowTest, MovingTheHighlightLeavesThePageAsDrawn) {
    EXPECT_TRUE(show({"Right", "Left", "Esc"}));
    EXPECT_EQ(difference(seen[0], seen[2]), "");
    EXPECT_EQ(inColour(seen[1], highlightColour), "Third");
    EXPECT_EQ(seen[1].at(2, 9).attr, textColour) << "Second is drawn plain again";
}

TEST_F(HelpWindowTest, FollowingAndGoingBackRestorePageAndHighlight) {
    for (const char* back : {"Alt-F1", "Backspace", "MouseLeft@1,1"}) {
        seen.clear();
        EXPECT_TRUE(show({"PgDn", "Right", "Enter", back, "Esc"}));
        EXPECT_EQ(titleOf(seen[3]), " Third ") << "Delta leads to topic 3";
        EXPECT_EQ(firstLine(seen[3]), "Nothing here.");
        EXPECT_EQ(titleOf(last()), " Entering the table ") << back;
        EXPECT_EQ(firstLine(last()), "Page two") << back;
        EXPECT_EQ(inColour(last(), highlightColour), "Delta") << back;
        EXPECT_TRUE(historySize == 0) << back;
    }
}

TEST_F(HelpWindowTest, FollowedTopicStartsAtItsFirstPageAndFirstCrossReference) {
    EXPECT_TRUE(show({"End", "Home", "Enter", "Esc"}));
    EXPECT_EQ(titleOf(last()), " Second ");
    EXPECT_EQ(firstLine(last()), "Back to the table");
    EXPECT_EQ(inColour(last(), highlightColour), "the table");
    EXPECT_EQ(last().text(20, 1, 3), "╘══") << "a single page shows no indicator";
    ASSERT_EQ(historySize, 1u);
}

TEST_F(HelpWindowTest, HistoryKeepsTheNineteenLatestTopics) {
    // Topic 1 and topic 2 lead to each other through their first cross-references.
    std::vector<std::string> keys(20, "Enter");
    keys.insert(keys.end(), 20, "Alt-F1");
    keys.push_back("Esc");
    EXPECT_TRUE(show(keys));
    EXPECT_EQ(titleOf(seen[20]), " Entering the table ") << "after twenty follows";
    EXPECT_EQ(titleOf(seen[20 + 18]), " Entering the table ") << "eighteen back";
    EXPECT_EQ(titleOf(seen[20 + 19]), " Second ") << "nineteen back: the oldest left";
    EXPECT_EQ(titleOf(seen[20 + 20]), " Second ") << "the twentieth was dropped";
}

// 51 cross-references on one page: the 51st is drawn like the others but is out of reach.
TEST_F(HelpWindowTest, FiftyFirstCrossReferenceIsShownButNotReachable) {
    Bytes text;
    for (int i = 1; i <= 51; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "r%02d", i);
        text = join({text, ref(2, name), plain(" ")});
        if (i % 10 == 0) {
            text.push_back(13);
        }
    }
    text.push_back(0);
    HelpImage image = fixtureImage();
    image.topics[0].text = text;
    HelpWindowRequest request;
    request.colours = {0x70, 0x0E, 0xCF, 0x4E, 0x0B, 0x70, 0x70, 0x70};
    // r51 stands on line 6 at column 2: screen row 7, column 3.
    EXPECT_TRUE(
        show({"Left", "Right", "MouseLeft@7,3", "MouseLeft@7,3", "Esc"}, 1, image, request));
    EXPECT_EQ(last().text(7, 3, 3), "r51");
    for (int c = 3; c <= 5; ++c) {
        EXPECT_EQ(seen[0].at(7, c).attr, 0x0B) << "drawn in the cross-reference colour";
    }
    EXPECT_EQ(inColour(seen[1], highlightColour), "r50") << "Left wraps to the 50th";
    EXPECT_EQ(inColour(seen[2], highlightColour), "r01") << "Right wraps past the 51st";
    EXPECT_EQ(inColour(last(), highlightColour), "r01") << "clicks on the 51st do nothing";
    EXPECT_EQ(titleOf(last()), " Entering the table ");
}

struct MouseCase {
    std::vector<std::string> keys;
    std::string title;
    std::string highlighted;
    std::string firstLine;
};

TEST_F(HelpWindowTest, MouseClicksHighlightFollowAndTurnPages) {
    const std::string topic1 = " Entering the table ";
    // clang-format off
    const MouseCase cases[] = {
        // "Third" stands on screen row 2, columns 20 to 24.
        {{"MouseLeft@2,22"}, topic1, "Third", "Intro Second and Third"},
        {{"MouseLeft@2,22", "MouseLeft@2,24"}, " Third ", "", "Nothing here."},
        {{"MouseLeft@2,9"}, " Second ", "the table", "Back to the table"},
        {{"MouseLeft@3,3"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@2,25"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@22,10"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@20,60"}, topic1, "Gamma", "Page two"},
        {{"MouseLeft@20,60", "MouseLeft@20,60", "MouseLeft@20,60"}, topic1, "Missing", "Page three"},
        {{"End", "MouseLeft@1,60"}, topic1, "Gamma", "Page two"},
        {{"MouseLeft@1,60"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@19,60"}, topic1, "Missing", "Page three"},
        {{"MouseLeft@3,60"}, topic1, "Gamma", "Page two"},
        {{"End", "MouseLeft@18,60"}, topic1, "Gamma", "Page two"},
        {{"End", "MouseLeft@2,60"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@2,60"}, topic1, "Second", "Intro Second and Third"},
        {{"Enter", "MouseLeft@1,1"}, topic1, "Second", "Intro Second and Third"},
        {{"MouseLeft@1,1"}, topic1, "Second", "Intro Second and Third"},
    };
    // clang-format on
    for (const MouseCase& c : cases) {
        seen.clear();
        std::vector<std::string> keys = c.keys;
        keys.push_back("Esc");
        EXPECT_TRUE(show(keys));
        std::string name;
        for (const std::string& k : c.keys) {
            name += k + " ";
        }
        EXPECT_EQ(titleOf(last()), c.title) << "after " << name;
        EXPECT_EQ(inColour(last(), highlightColour), c.highlighted) << "after " << name;
        EXPECT_EQ(firstLine(last()), c.firstLine) << "after " << name;
    }
}

TEST_F(HelpWindowTest, ClosingPutsTheScreenBackCellForCell) {
    const std::vector<std::string> scripts[] = {
        {"Esc"},       {"MouseRight@5,5"},       {"PgDn", "Right", "Enter", "Esc"},
        {"F1", "Esc"}, {"F1", "MouseRight@4,4"}, {"F1", "Down", "Enter", "Esc"},
    };
    for (const auto& keys : scripts) {
        paintBackground(screen);
        EXPECT_TRUE(show(keys)) << keys.size() << " keys";
        EXPECT_EQ(difference(before, screen), "") << keys.size() << " keys";
    }
}

TEST_F(HelpWindowTest, TopicThatCannotBeShownShowsNothing) {
    for (std::uint16_t topic : {0, 4, 5, 65535}) {
        EXPECT_FALSE(show({}, topic)) << "topic " << topic;
        EXPECT_EQ(difference(before, screen), "") << "topic " << topic;
        EXPECT_TRUE(seen.empty()) << "no key read for topic " << topic;
    }
}

TEST_F(HelpWindowTest, TopicThatCannotBeLoadedLaterClosesTheWindowWithFalse) {
    const std::vector<std::string> scripts[] = {
        {"End", "Enter"},         // followed: "Missing" leads to the absent topic 4
        {"End", "MouseLeft@3,4"}, // the same with a second click on it
        {"F1", "End", "Enter"},   // chosen in the index
    };
    for (const auto& keys : scripts) {
        seen.clear();
        EXPECT_FALSE(show(keys)) << keys.size() << " keys";
        EXPECT_EQ(difference(before, screen), "") << keys.size() << " keys";
    }
}

TEST_F(HelpWindowTest, TopicIndexListsTheTopicsInTheSameWindow) {
    EXPECT_TRUE(show({"F1", "Esc"}));
    const MemoryScreen& index = last();
    EXPECT_EQ(titleOf(index), " Topics ");
    EXPECT_EQ(index.text(1, 1, 1), "♦");
    EXPECT_EQ(index.text(1, 60, 1), "╕") << "no page arrows over the index";
    EXPECT_EQ(index.text(2, 2, 29), " Entering the table          ");
    EXPECT_EQ(index.at(2, 2).attr, highlightColour);
    EXPECT_EQ(index.at(2, 30).attr, highlightColour);
    EXPECT_EQ(trimmed(index.text(3, 2, 58)), "Second");
    EXPECT_EQ(index.at(3, 3).attr, textColour);
    EXPECT_EQ(trimmed(index.text(5, 2, 58)), "Missing");
    EXPECT_EQ(trimmed(index.text(6, 2, 58)), "") << "the inside is cleared";
    EXPECT_EQ(index.text(20, 1, 60), "╘" + repeated("═", 58) + "╛");
}

TEST_F(HelpWindowTest, TopicIndexOpensFromTheKeysAndFromCrossReferences) {
    for (const std::vector<std::string>& keys : {std::vector<std::string>{"F1"},
                                                 {"MouseBoth@5,5"},
                                                 {"Up", "Enter"},
                                                 {"Enter", "Down", "Enter"}}) {
        seen.clear();
        std::vector<std::string> script = keys;
        script.push_back("Esc");
        EXPECT_TRUE(show(script));
        EXPECT_EQ(titleOf(last()), " Topics ") << keys.size() << " keys";
    }
}

TEST_F(HelpWindowTest, ChoosingFromTheIndexShowsTheTopicAndCanGoBack) {
    EXPECT_TRUE(show({"PgDn", "Right", "F1", "Down", "Enter", "Alt-F1", "Esc"}));
    EXPECT_EQ(titleOf(seen[5]), " Second ");
    EXPECT_EQ(inColour(seen[5], highlightColour), "the table");
    EXPECT_EQ(titleOf(last()), " Entering the table ");
    EXPECT_EQ(firstLine(last()), "Page two");
    EXPECT_EQ(inColour(last(), highlightColour), "Delta");
}

TEST_F(HelpWindowTest, LeavingTheIndexReturnsToTheTopicAtItsPage) {
    for (const char* back : {"Alt-F1", "Backspace", "MouseLeft@1,1"}) {
        seen.clear();
        EXPECT_TRUE(show({"PgDn", "Right", "F1", "Down", back, "Esc"}));
        EXPECT_EQ(titleOf(last()), " Entering the table ") << back;
        EXPECT_EQ(firstLine(last()), "Page two") << back;
        EXPECT_EQ(inColour(last(), highlightColour), "Delta") << back;
        EXPECT_EQ(last().text(20, 47, 11), " PgUp/PgDn ") << back;
        EXPECT_TRUE(historySize == 0) << back << ": the index is no topic of the history";
    }
}

TEST_F(HelpWindowTest, NoIndexMeansF1DoesNothing) {
    HelpImage noIndex = fixtureImage();
    noIndex.index.clear();
    HelpImage noTitles = fixtureImage();
    noTitles.titleSize = 0;
    for (const HelpImage& image : {noIndex, noTitles}) {
        seen.clear();
        EXPECT_TRUE(show({"F1", "MouseBoth@3,3", "Up", "Enter", "Esc"}, 1, image));
        EXPECT_EQ(firstLine(last()), "Intro Second and Third");
        EXPECT_EQ(inColour(last(), highlightColour), "Topics");
    }
}

TEST_F(HelpWindowTest, LongIndexRunsIntoASecondColumn) {
    HelpImage image;
    for (int i = 1; i <= 20; ++i) {
        image.topics.push_back({"Topic " + std::to_string(i), join({plain("text"), endCode})});
        image.index.push_back(static_cast<std::uint16_t>(i));
    }
    EXPECT_TRUE(show({"F1", "End", "Esc"}, 1, image));
    EXPECT_EQ(trimmed(last().text(19, 2, 29)), "Topic 18");
    EXPECT_EQ(trimmed(last().text(2, 31, 29)), "Topic 19");
    EXPECT_EQ(trimmed(last().text(3, 31, 29)), "Topic 20");
    EXPECT_EQ(last().at(3, 31).attr, highlightColour);
}

} // namespace
} // namespace varnok::help
