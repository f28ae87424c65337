// The help file built from help/: it opens, holds every topic the program asks for, and reads well.
#include "help/help_file.hpp"
#include "help/help_request.hpp"
#include "help/layout.hpp"

#include <gtest/gtest.h>

#include <set>

namespace varnok::help {
namespace {

class ShippedHelpFile : public ::testing::Test {
protected:
    void SetUp() override {
        opened = openHelpFile(VARNOK_SHIPPED_HELP_FILE, SearchPlaces{});
        ASSERT_EQ(opened.status, statusOpened) << VARNOK_SHIPPED_HELP_FILE;
    }
    OpenedHelpFile opened;
};

// The visible width of each line of a decoded text: codes, target bytes and delimiters take none.
std::vector<int> lineWidths(std::span<const std::uint8_t> text) {
    std::vector<int> widths{0};
    for (std::size_t at = 0; at < text.size() && text[at] != 0; ++at) {
        std::uint8_t b = text[at];
        if (b == 12 || b == 13) {
            widths.push_back(0);
        } else if (b == 4) {
            at += 2;
        } else if (b > 5) {
            ++widths.back();
        }
    }
    return widths;
}

TEST_F(ShippedHelpFile, HasEveryTopicTheProgramAsksFor) {
    HelpFile& file = opened.file;
    ASSERT_GE(file.topicCount(), 10);
    for (std::uint32_t topic = 1; topic <= 10; ++topic) {
        EXPECT_TRUE(loadTopicText(file, topic)) << "topic " << topic;
        EXPECT_FALSE(readTopicTitle(file, topic).value_or("").empty()) << "topic " << topic;
    }
}

TEST_F(ShippedHelpFile, IndexesEveryTopicInTwoColumns) {
    HelpFile& file = opened.file;
    EXPECT_EQ(settingsFor(helpWindowRequest(), file.header()).indexColumns, 2);
    auto index = readIndexTables(file);
    ASSERT_TRUE(index.has_value());
    std::set<std::uint16_t> listed(index->topics.begin(), index->topics.end());
    for (std::uint32_t topic = 1; topic <= file.topicCount(); ++topic) {
        if (loadTopicText(file, topic)) {
            EXPECT_EQ(listed.count(static_cast<std::uint16_t>(topic)), 1u) << "topic " << topic;
        }
    }
}

TEST_F(ShippedHelpFile, EveryTopicFitsTheWindowAndLeadsSomewhere) {
    HelpFile& file = opened.file;
    const PageGeometry geometry = geometryOf(settingsFor(helpWindowRequest(), file.header()));
    ASSERT_EQ(geometry.height, 20);
    for (std::uint32_t topic = 1; topic <= file.topicCount(); ++topic) {
        if (!loadTopicText(file, topic)) {
            continue;
        }
        std::vector<std::uint8_t> text(file.topicText().begin(), file.topicText().end());
        TopicLayout layout = layoutTopic(text, geometry);
        EXPECT_GE(layout.pageCount(), 1) << "topic " << topic;
        EXPECT_LT(layout.pageCount(), 10) << "topic " << topic;
        EXPECT_LT(layout.crossReferences.size(), static_cast<std::size_t>(maxCrossReferences));
        for (int width : lineWidths(text)) {
            EXPECT_LE(width, geometry.width - 4) << "a line of topic " << topic << " would be cut";
        }
        for (const CrossReference& ref : layout.crossReferences) {
            EXPECT_TRUE(ref.target == 0 || loadTopicText(file, ref.target))
                << "topic " << topic << " leads to " << ref.target;
        }
        EXPECT_GE(layout.firstCrossReferenceOn(layout.pageCount()), 0)
            << "the last page of topic " << topic << " leads on somewhere";
    }
}

} // namespace
} // namespace varnok::help
