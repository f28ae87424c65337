// Laying topics out into pages and cross-references, and drawing pages, highlights and indicators.
#include "help/layout.hpp"
#include "help_image.hpp"

#include <gtest/gtest.h>

namespace varnok::help {
namespace {

using test::Bytes;
using test::bytesOf;

// A narrow window keeps the fixtures short: 20 columns (text in 2..17), 20 rows (18 lines a page).
const PageGeometry narrow{20, 20, helpWindowColors};
// Distinct colours for the special attributes, so that the stack can be seen.
const PageGeometry distinct{20, 20, {0x70, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}};

Bytes lines(int count, const std::string& line = "x") {
    Bytes text;
    for (int i = 0; i < count; ++i) {
        text.insert(text.end(), line.begin(), line.end());
        text.push_back(13);
    }
    return text;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::size_t> pageStarts(const TopicLayout& layout) {
    std::vector<std::size_t> starts;
    for (const PageStart& page : layout.pages) {
        starts.push_back(page.position);
    }
    return starts;
}

struct PagingCase {
    const char* what;
    Bytes text;
    std::vector<std::size_t> starts;
};

TEST(LayoutTopic, SplitsPagesWithoutEmptyOnes) {
    const PagingCase cases[] = {
        {"one short page", bytesOf("ab\0"), {0}},
        {"a page break as the first byte is skipped", bytesOf("\fab\0"), {1}},
        {"two page breaks at the start", bytesOf("\f\fab\0"), {2}},
        {"a page break", bytesOf("ab\fcd\0"), {0, 3}},
        {"a page break after a page break", bytesOf("ab\f\fcd\0"), {0, 4}},
        {"a page break ending the text", bytesOf("ab\f\0"), {0}},
        {"18 line breaks fill a page", lines(18) + bytesOf("y\0"), {0, 36}},
        {"the last line break fills a page", lines(18) + bytesOf("\0"), {0}},
        {"a page break right after a full page", lines(18) + bytesOf("\fy\0"), {0, 37}},
        {"only page breaks", bytesOf("\f\f\0"), {}},
        {"the end code alone", bytesOf("\0"), {}},
        {"no end code: the text's end ends it", bytesOf("ab"), {0}},
        {"target bytes 12 and 0 are skipped", bytesOf("\4\14\0\5a\5\0"), {0}},
    };
    for (const PagingCase& c : cases) {
        EXPECT_EQ(pageStarts(layoutTopic(c.text, narrow)), c.starts) << c.what;
    }
}

TEST(LayoutTopic, StopsAfterNinetyNinePages) {
    Bytes text;
    for (int page = 1; page <= 101; ++page) {
        text.push_back(static_cast<std::uint8_t>('0' + page % 10));
        text.push_back(12);
    }
    text.push_back(0);
    TopicLayout layout = layoutTopic(text, narrow);
    ASSERT_EQ(layout.pageCount(), maxPages);
    EXPECT_EQ(layout.pages.back().position, 98u * 2);
    EXPECT_EQ(layout.pageEnd(99), 99u * 2) << "page 99 ends where page 100 would start";
    EXPECT_EQ(renderPage(text, layout, 99, -1, narrow).text(1).substr(0, 3), " 9 ");
    EXPECT_EQ(renderPage(text, layout, 100, -1, narrow).text(1), std::string(18, ' '));
}

TEST(LayoutTopic, RecordsCrossReferencesWhereTheyStand) {
    Bytes text = bytesOf("ab\4\7\0\5one\5\rxyz \4\0\0\5two\5\f\4\12\1\5three\5\0");
    TopicLayout layout = layoutTopic(text, narrow);
    ASSERT_EQ(layout.crossReferences.size(), 3u);
    const CrossReference& one = layout.crossReferences[0];
    EXPECT_EQ(std::tie(one.page, one.line, one.column, one.delimiter, one.target),
              std::make_tuple(1, 1, 4, std::size_t{5}, std::uint16_t{7}));
    const CrossReference& two = layout.crossReferences[1];
    EXPECT_EQ(std::tie(two.page, two.line, two.column, two.target),
              std::make_tuple(1, 2, 6, std::uint16_t{0}));
    const CrossReference& three = layout.crossReferences[2];
    EXPECT_EQ(std::tie(three.page, three.line, three.column, three.target),
              std::make_tuple(2, 1, 2, std::uint16_t{0x010A}));
    EXPECT_EQ(layout.firstCrossReferenceOn(1), 0);
    EXPECT_EQ(layout.firstCrossReferenceOn(2), 2);
    EXPECT_EQ(layout.firstCrossReferenceOn(3), -1);
}

TEST(LayoutTopic, KeepsFiftyCrossReferencesAndShowsTheRestPlain) {
    Bytes text;
    for (int i = 0; i < 51; ++i) {
        text = text + bytesOf("\4\1\0\5r\5\r");
    }
    text.push_back(0);
    TopicLayout layout = layoutTopic(text, narrow);
    ASSERT_EQ(layout.crossReferences.size(), 50u);
    EXPECT_EQ(layout.crossReferences.back().page, 3);
    EXPECT_EQ(layout.crossReferences.back().line, 14);
    // The 51st stands on page 3, line 15: drawn like a cross-reference, never hit or highlighted.
    PageCells page = renderPage(text, layout, 3, 49, narrow);
    EXPECT_EQ(page.cell(14, 2), (HelpCell{'r', helpWindowColors[3]}));
    EXPECT_EQ(page.cell(15, 2), (HelpCell{'r', helpWindowColors[4]}));
    EXPECT_EQ(crossReferenceAt(text, layout, 3, 15, 2, narrow), -1);
    EXPECT_EQ(crossReferenceAt(text, layout, 3, 14, 2, narrow), 49);
}

TEST(RenderPage, CutsLongLinesAtTheTextEdge) {
    Bytes text = bytesOf("abcdefghijklmnopqrstuvwxyz\rnext\0");
    PageCells page = renderPage(text, layoutTopic(text, narrow), 1, -1, narrow);
    ASSERT_EQ(page.lines, 18);
    ASSERT_EQ(page.columns, 18);
    EXPECT_EQ(page.text(1), " abcdefghijklmnop ");
    EXPECT_EQ(page.text(2), " next             ");
    EXPECT_EQ(page.text(3), std::string(18, ' '));
}

TEST(RenderPage, ColoursTextCrossReferencesAndTheHighlight) {
    Bytes text = bytesOf("a\4\2\0\5bc\5d\4\3\0\5e\5\0");
    TopicLayout layout = layoutTopic(text, narrow);
    PageCells page = renderPage(text, layout, 1, 1, distinct);
    std::vector<std::uint8_t> colours;
    for (int column = 2; column <= 6; ++column) {
        colours.push_back(page.cell(1, column).attr);
    }
    EXPECT_EQ(page.text(1).substr(0, 7), " abcde ");
    EXPECT_EQ(colours, (std::vector<std::uint8_t>{0x01, 0x04, 0x04, 0x01, 0x03}));
    EXPECT_EQ(page.cell(1, 1).attr, 0x01) << "the inside is cleared in the text colour";
}

TEST(RenderPage, SpecialAttributesStackAndCarryOverPageBreaks) {
    // 1 on, 2 on, 2 off, then across a page break 1 stays on until it is switched off.
    Bytes text = bytesOf("\1a\2b\2c\fd\1e\0");
    TopicLayout layout = layoutTopic(text, distinct);
    ASSERT_EQ(layout.pageCount(), 2);
    PageCells first = renderPage(text, layout, 1, -1, distinct);
    PageCells second = renderPage(text, layout, 2, -1, distinct);
    EXPECT_EQ(first.cell(1, 2).attr, 0x05);
    EXPECT_EQ(first.cell(1, 3).attr, 0x06);
    EXPECT_EQ(first.cell(1, 4).attr, 0x05);
    EXPECT_EQ(second.cell(1, 2).attr, 0x05);
    EXPECT_EQ(second.cell(1, 3).attr, 0x01);
}

TEST(RenderPage, EqualColoursEndEachOthersAttribute) {
    // In the shipped colours attributes 1 and 2 are both 0x70: code 2 ends what code 1 began.
    Bytes text = bytesOf("\1a\2b\0");
    PageCells page = renderPage(text, layoutTopic(text, narrow), 1, -1, narrow);
    EXPECT_EQ(page.cell(1, 2).attr, 0x70);
    EXPECT_EQ(page.cell(1, 3).attr, 0x0E);
}

TEST(AttributeStack, HoldsSixColoursAndIgnoresASeventh) {
    AttributeStack stack;
    for (std::uint8_t colour : {1, 2, 3, 4, 5, 6, 7}) {
        stack.toggle(colour);
    }
    EXPECT_EQ(stack.depth, 6);
    EXPECT_EQ(stack.top(0), 6);
    stack.toggle(6);
    EXPECT_EQ(stack.top(9), 5);
    AttributeStack empty;
    EXPECT_EQ(empty.top(9), 9);
}

TEST(RenderCrossReference, FollowsItsTextAcrossALineBreak) {
    Bytes text = bytesOf("see \4\1\0\5the\rnext one\5 ok\0");
    TopicLayout layout = layoutTopic(text, narrow);
    std::vector<PlacedCell> cells = renderCrossReference(text, layout, 0, true, narrow);
    std::string shown;
    for (const PlacedCell& placed : cells) {
        shown += std::to_string(placed.line) + ":" + std::to_string(placed.column) +
                 static_cast<char>(placed.cell.ch) + " ";
        EXPECT_EQ(placed.cell.attr, helpWindowColors[3]);
    }
    EXPECT_EQ(shown, "1:6t 1:7h 1:8e 2:2n 2:3e 2:4x 2:5t 2:6  2:7o 2:8n 2:9e ");
    EXPECT_EQ(renderCrossReference(text, layout, 0, false, narrow).front().cell.attr,
              helpWindowColors[4]);
    EXPECT_TRUE(renderCrossReference(text, layout, 1, true, narrow).empty());
}

struct HitCase {
    int line, column, expected;
};

TEST(CrossReferenceAt, HitsOnlyItsShownCharacters) {
    Bytes text = bytesOf("see \4\1\0\5the\rnext one\5 ok \4\2\0\5abcdefghijklmnop\5\0");
    TopicLayout layout = layoutTopic(text, narrow);
    const HitCase cases[] = {
        {1, 5, -1},  {1, 6, 0},  {1, 8, 0},  {1, 9, -1},  {2, 2, 0},  {2, 9, 0},
        {2, 10, -1}, {2, 14, 1}, {2, 17, 1}, {2, 18, -1}, {3, 2, -1},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(crossReferenceAt(text, layout, 1, c.line, c.column, narrow), c.expected)
            << c.line << ":" << c.column;
    }
    EXPECT_EQ(crossReferenceAt(text, layout, 2, 1, 6, narrow), -1) << "another page";
}

struct IndicatorCase {
    int page, pages, width;
    std::optional<std::string> shown;
};

TEST(PageIndicator, ShowsOnlyTheWaysThatLeadSomewhere) {
    const std::string line(5, static_cast<char>(frameLineChar));
    const IndicatorCase cases[] = {
        {1, 3, 80, line + " PgDn "}, {2, 3, 80, " PgUp/PgDn "}, {3, 3, 80, " PgUp " + line},
        {1, 2, 17, line + " PgDn "}, {1, 1, 80, std::nullopt},  {1, 2, 16, std::nullopt},
    };
    for (const IndicatorCase& c : cases) {
        EXPECT_EQ(pageIndicator(c.page, c.pages, c.width), c.shown) << c.page << "/" << c.pages;
    }
    EXPECT_EQ(pageIndicatorColumn(1, 80), 67);
}

} // namespace
} // namespace varnok::help
