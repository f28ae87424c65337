// libFuzzer target: any decoded topic text through the layout and the page drawing, at any window
// width. The reader and the decoder have a target of their own (help_reader_fuzz.cpp).
#include "help/help_file.hpp"
#include "help/layout.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace varnok::help;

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

} // namespace

// The first byte picks the window width (5 to 80), the rest is a decoded topic text; only texts
// the reader would pass on (checkTopicText) are laid out, as the help window only ever gets those.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    PageGeometry g;
    g.width = minWindowWidth + data[0] % (maxWindowWidth - minWindowWidth + 1);
    std::vector<std::uint8_t> text(data + 1, data + size);
    std::optional<std::size_t> length = checkTopicText(text, 0xFFFF);
    if (!length) {
        return 0;
    }
    text.resize(*length);
    drawEveryPage(text, layoutTopic(text, g), g);
    return 0;
}
