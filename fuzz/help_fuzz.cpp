// libFuzzer target: any bytes as a help file, through the reader, the layout and the page drawing.
#include "help/help_file.hpp"
#include "help/layout.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace varnok::help;

// Topics fully laid out and drawn per input; a file can name 10923 topics sharing one long text,
// and the fuzzer should spend its time on variety rather than on repeats.
constexpr std::uint32_t topicsPerInput = 48;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void drawEveryPage(std::span<const std::uint8_t> text, const TopicLayout& layout,
                   const PageGeometry& g) {
    check(layout.pageCount() <= maxPages);
    check(layout.crossReferences.size() <= static_cast<std::size_t>(maxCrossReferences));
    for (int page = 1; page <= layout.pageCount(); ++page) {
        check(layout.pages[static_cast<std::size_t>(page - 1)].position <= layout.pageEnd(page));
        PageCells cells = renderPage(text, layout, page, -1, g);
        check(cells.cells.size() == static_cast<std::size_t>(cells.lines * cells.columns));
        (void)pageIndicator(page, layout.pageCount(), g.width);
    }
    for (std::size_t i = 0; i < layout.crossReferences.size(); ++i) {
        const CrossReference& ref = layout.crossReferences[i];
        int which = static_cast<int>(i);
        (void)renderPage(text, layout, ref.page, which, g);
        std::vector<PlacedCell> placed = renderCrossReference(text, layout, which, true, g);
        for (const PlacedCell& cell : placed) {
            check(cell.line >= 1 && cell.line <= g.textLines());
            check(cell.column >= 2 && cell.column <= g.lastTextColumn());
        }
        // Hit-testing walks every cross-reference of the page: once per cross-reference will do.
        if (!placed.empty()) {
            check(crossReferenceAt(text, layout, ref.page, placed.back().line, placed.back().column,
                                   g) >= 0);
        }
    }
}

void readTopic(HelpFile& file, std::uint32_t topic, const PageGeometry& g) {
    std::optional<std::string> title = readTopicTitle(file, topic);
    if (title) {
        (void)frameTitle(*title, g.width);
    }
    if (!loadTopicText(file, topic)) {
        check(file.topicText().empty());
        return;
    }
    check(title.has_value());
    std::span<const std::uint8_t> text = file.topicText();
    check(!text.empty() && text.back() == 0 && text.size() <= file.topicBuffer().size());
    drawEveryPage(text, layoutTopic(text, g), g);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size));
    OpenedHelpFile opened = openHelpSource(std::move(source), HelpWindowRequest{});
    if (opened.status != statusOpened) {
        check(!opened.file.isOpen());
        return 0;
    }
    HelpFile& file = opened.file;
    const PageGeometry g = geometryOf(file.window());
    const std::uint32_t count = file.topicCount();
    for (std::uint32_t topic = 0; topic <= std::min(count + 1, topicsPerInput); ++topic) {
        readTopic(file, topic, g);
    }
    if (count > topicsPerInput) {
        readTopic(file, count, g); // the last topic: positions far into the tables
    }
    if (auto index = readIndexTables(file)) {
        check(index->topics.size() == file.header().indexCount);
        for (std::uint16_t topic : index->topics) {
            check(topic >= 1 && topic <= count);
        }
    }
    closeHelpFile(file);
    check(!file.isOpen() && !loadTopicText(file, 1));
    return 0;
}
