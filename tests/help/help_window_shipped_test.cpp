// The help window with the help file we ship: every cross-reference of every topic can be followed.
#include "help/help_request.hpp"
#include "help/help_window.hpp"
#include "testing/screen_testing.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace varnok::help {
namespace {

constexpr Attr titleColour = 0xCF;

std::string titleOf(const Screen& screen) {
    std::string title;
    for (int c = 1; c <= Screen::cols; ++c) {
        if (screen.at(1, c).attr == titleColour) {
            title += screen.text(1, c, 1);
        }
    }
    return title;
}

OpenedHelpFile openShipped() { return openHelpFile(VARNOK_SHIPPED_HELP_FILE, {}); }

// Keys from a script; the title in the top frame is noted each time a key is read.
class TitleWatch : public KeySource {
public:
    TitleWatch(const Screen& screen, ScriptedKeys& keys) : screen_(screen), keys_(keys) {}
    Event next() override {
        titles.push_back(titleOf(screen_));
        return keys_.next();
    }
    std::vector<std::string> titles;

private:
    const Screen& screen_;
    ScriptedKeys& keys_;
};

// The keys that reach cross-reference `which` of a laid-out topic: pages on, then along its page.
std::vector<std::string> keysTo(const TopicLayout& layout, int which) {
    const CrossReference& ref = layout.crossReferences[static_cast<std::size_t>(which)];
    std::vector<std::string> keys(static_cast<std::size_t>(ref.page - 1), "PgDn");
    for (int i = layout.firstCrossReferenceOn(ref.page); i < which; ++i) {
        keys.push_back("Right");
    }
    return keys;
}

TEST(ShippedHelpWindow, EveryCrossReferenceLeadsToATopicOrTheIndex) {
    OpenedHelpFile shipped = openShipped();
    ASSERT_EQ(shipped.status, statusOpened);
    const PageGeometry geometry =
        geometryOf(settingsFor(helpWindowRequest(), shipped.file.header()));
    int followed = 0;
    for (std::uint16_t topic = 1; topic <= shipped.file.topicCount(); ++topic) {
        ASSERT_TRUE(loadTopicText(shipped.file, topic)) << "topic " << topic;
        const std::vector<std::uint8_t> text(shipped.file.topicText().begin(),
                                             shipped.file.topicText().end());
        const TopicLayout layout = layoutTopic(text, geometry);
        for (int which = 0; which < static_cast<int>(layout.crossReferences.size()); ++which) {
            const std::uint16_t target =
                layout.crossReferences[static_cast<std::size_t>(which)].target;
            const std::string expected =
                target == 0 ? " Topics "
                            : " " + readTopicTitle(shipped.file, target).value_or("") + " ";
            std::vector<std::string> keys = keysTo(layout, which);
            keys.push_back("Enter");
            keys.push_back("Esc");
            MemoryScreen screen;
            ScriptedKeys script(keys);
            TitleWatch watch(screen, script);
            OpenedHelpFile opened = openShipped();
            HelpWindow window(screen, opened.file, helpWindowRequest());
            ASSERT_EQ(window.open(topic).kind, Outcome::Handled) << "topic " << topic;
            EXPECT_EQ(testing::runWindow(window, screen, watch).kind, Outcome::Closed)
                << "topic " << topic << ", cross-reference " << which + 1;
            EXPECT_EQ(watch.titles.back(), expected)
                << "topic " << topic << ", cross-reference " << which + 1 << " to " << target;
            ++followed;
        }
    }
    EXPECT_GT(followed, 0);
}

} // namespace
} // namespace varnok::help
