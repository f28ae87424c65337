// Pages, cross-references and drawn cells of a help topic, from its decoded text alone.
#include "layout.hpp"

#include <algorithm>

namespace varnok::help {
namespace {

constexpr int firstTextColumn = 2;

bool isSpecialAttribute(std::uint8_t b) { return b >= 1 && b <= 3; }

std::uint16_t targetAt(std::span<const std::uint8_t> text, std::size_t at) {
    std::uint8_t low = at + 1 < text.size() ? text[at + 1] : 0;
    std::uint8_t high = at + 2 < text.size() ? text[at + 2] : 0;
    return static_cast<std::uint16_t>(low | (high << 8));
}

// The running state of the layout; pages are recorded when they end.
struct Layouter {
    std::span<const std::uint8_t> text;
    const PageGeometry& geometry;
    TopicLayout out;
    std::size_t pageStart = 0;
    int lineBreaks = 0;
    int column = firstTextColumn;
    AttributeStack stack;
    AttributeStack savedStack;

    // Ends the current page; false when it would be the 100th, which stops the layout.
    bool endPage(std::size_t next) {
        if (out.pageCount() == maxPages) {
            return false;
        }
        out.pages.push_back({pageStart, savedStack});
        pageStart = next;
        lineBreaks = 0;
        savedStack = stack;
        out.end = next;
        return true;
    }

    void addCrossReference(std::size_t at) {
        if (out.crossReferences.size() < static_cast<std::size_t>(maxCrossReferences)) {
            out.crossReferences.push_back(
                {out.pageCount() + 1, lineBreaks + 1, column, at + 3, targetAt(text, at)});
        }
    }

    // Handles the byte at `at`; returns false when the layout is finished.
    bool step(std::size_t& at) {
        std::uint8_t b = text[at];
        if (isSpecialAttribute(b)) {
            stack.toggle(geometry.colours[colourCrossReference + b]);
        } else if (b == textCode::delimiter) {
            stack.toggle(geometry.colours[colourCrossReference]);
        } else if (b == textCode::crossReference) {
            addCrossReference(at);
            at += 2;
        } else if (b == textCode::lineBreak) {
            column = firstTextColumn;
            if (++lineBreaks >= geometry.textLines()) {
                return endPage(at + 1);
            }
        } else if (b == textCode::pageBreak) {
            if (at == pageStart) {
                ++pageStart; // a page break at a page start makes no empty page
            } else {
                column = firstTextColumn;
                return endPage(at + 1);
            }
        } else if (b == textCode::end) {
            return finish(at);
        } else {
            ++column;
        }
        return true;
    }

    bool finish(std::size_t at) {
        at = std::min(at, text.size());
        if (at != pageStart) {
            endPage(at + 1);
        }
        return false;
    }
};

// Walks the visible characters of one cross-reference as they stand on its page.
template <typename Visit>
void walkCrossReference(std::span<const std::uint8_t> text, const TopicLayout& layout, int which,
                        const PageGeometry& geometry, Visit visit) {
    const CrossReference& ref = layout.crossReferences[static_cast<std::size_t>(which)];
    std::size_t end = std::min(layout.pageEnd(ref.page), text.size());
    int line = ref.line;
    int column = ref.column;
    for (std::size_t at = ref.delimiter + 1; at < end; ++at) {
        std::uint8_t b = text[at];
        if (b == textCode::delimiter || b == textCode::pageBreak || b == textCode::end) {
            return;
        }
        if (b == textCode::lineBreak) {
            ++line;
            column = firstTextColumn;
        } else if (b == textCode::crossReference) {
            at += 2;
        } else if (!isSpecialAttribute(b)) {
            if (column <= geometry.lastTextColumn() && line <= geometry.textLines()) {
                visit(line, column, b);
            }
            ++column;
        }
    }
}

// Code 5 while drawing: the closing delimiter ends the cross-reference colour; the opening one
// starts it, in the highlight colour for the highlighted cross-reference.
void switchCrossReferenceColour(AttributeStack& stack, std::uint8_t& inForce, bool highlighted,
                                const HelpColours& colours) {
    const std::uint8_t plain = colours[colourCrossReference];
    if (stack.depth > 0 && stack.top(0) == plain) {
        --stack.depth;
        inForce = stack.top(colours[colourText]);
    } else if (stack.depth < AttributeStack::capacity) {
        stack.colours[static_cast<std::size_t>(stack.depth++)] = plain;
        inForce = highlighted ? colours[colourHighlight] : plain;
    }
}

PageCells blankInside(const PageGeometry& geometry) {
    PageCells page;
    page.lines = std::max(0, geometry.textLines());
    page.columns = std::max(0, geometry.innerWidth());
    page.cells.assign(static_cast<std::size_t>(page.lines * page.columns),
                      HelpCell{' ', geometry.colours[colourText]});
    return page;
}

} // namespace

void AttributeStack::toggle(std::uint8_t colour) {
    if (depth > 0 && colours[depth - 1] == colour) {
        --depth;
    } else if (depth < capacity) {
        colours[depth++] = colour;
    }
}

std::size_t TopicLayout::pageEnd(int page) const {
    if (page < 1 || page > pageCount()) {
        return end;
    }
    return page < pageCount() ? pages[static_cast<std::size_t>(page)].position : end;
}

int TopicLayout::firstCrossReferenceOn(int page) const {
    for (std::size_t i = 0; i < crossReferences.size(); ++i) {
        if (crossReferences[i].page == page) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

PageGeometry geometryOf(const HelpWindowSettings& window) {
    return {window.width, window.height, window.colours};
}

TopicLayout layoutTopic(std::span<const std::uint8_t> text, const PageGeometry& geometry) {
    Layouter layouter{text, geometry, {}, 0, 0, firstTextColumn, {}, {}};
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        if (!layouter.step(at)) {
            return std::move(layouter.out);
        }
    }
    // A text cut off without its end code ends as if it had one.
    layouter.finish(at);
    return std::move(layouter.out);
}

std::string PageCells::text(int line) const {
    std::string shown;
    for (int column = 1; column <= columns; ++column) {
        shown.push_back(static_cast<char>(cell(line, column).ch));
    }
    return shown;
}

PageCells renderPage(std::span<const std::uint8_t> text, const TopicLayout& layout, int page,
                     int highlighted, const PageGeometry& geometry) {
    PageCells cells = blankInside(geometry);
    if (page < 1 || page > layout.pageCount()) {
        return cells;
    }
    const HelpColours& colours = geometry.colours;
    AttributeStack stack = layout.pages[static_cast<std::size_t>(page - 1)].attributes;
    std::uint8_t inForce = stack.top(colours[colourText]);
    std::size_t highlightAt = SIZE_MAX;
    if (highlighted >= 0 && static_cast<std::size_t>(highlighted) < layout.crossReferences.size()) {
        highlightAt = layout.crossReferences[static_cast<std::size_t>(highlighted)].delimiter;
    }
    int line = 1;
    int column = firstTextColumn;
    std::size_t end = std::min(layout.pageEnd(page), text.size());
    for (std::size_t at = layout.pages[static_cast<std::size_t>(page - 1)].position; at < end;
         ++at) {
        std::uint8_t b = text[at];
        if (b == textCode::pageBreak || b == textCode::end) {
            break;
        }
        if (b == textCode::lineBreak) {
            ++line;
            column = firstTextColumn;
        } else if (isSpecialAttribute(b)) {
            stack.toggle(colours[colourCrossReference + b]);
            inForce = stack.top(colours[colourText]);
        } else if (b == textCode::delimiter) {
            switchCrossReferenceColour(stack, inForce, at == highlightAt, colours);
        } else if (b == textCode::crossReference) {
            at += 2;
        } else {
            if (column <= geometry.lastTextColumn() && line <= cells.lines) {
                cells.cell(line, column) = {b, inForce};
            }
            ++column;
        }
    }
    return cells;
}

std::vector<PlacedCell> renderCrossReference(std::span<const std::uint8_t> text,
                                             const TopicLayout& layout, int which, bool highlighted,
                                             const PageGeometry& geometry) {
    std::vector<PlacedCell> placed;
    if (which < 0 || static_cast<std::size_t>(which) >= layout.crossReferences.size()) {
        return placed;
    }
    std::uint8_t colour = geometry.colours[highlighted ? colourHighlight : colourCrossReference];
    walkCrossReference(text, layout, which, geometry, [&](int line, int column, std::uint8_t ch) {
        placed.push_back({line, column, {ch, colour}});
    });
    return placed;
}

int crossReferenceAt(std::span<const std::uint8_t> text, const TopicLayout& layout, int page,
                     int line, int column, const PageGeometry& geometry) {
    for (std::size_t i = 0; i < layout.crossReferences.size(); ++i) {
        if (layout.crossReferences[i].page != page) {
            continue;
        }
        bool hit = false;
        walkCrossReference(
            text, layout, static_cast<int>(i), geometry,
            [&](int l, int c, std::uint8_t) { hit = hit || (l == line && c == column); });
        if (hit) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::optional<std::string> pageIndicator(int page, int pageCount, int windowWidth) {
    if (pageCount <= 1 || windowWidth < 17) {
        return std::nullopt;
    }
    std::string shown = " PgUp/PgDn ";
    const char line = static_cast<char>(frameLineChar);
    if (page <= 1) {
        shown.replace(0, 5, 5, line);
        shown[5] = ' ';
    } else if (page >= pageCount) {
        shown[5] = ' ';
        shown.replace(6, 5, 5, line);
    }
    return shown;
}

int pageIndicatorColumn(int leftColumn, int windowWidth) { return leftColumn + windowWidth - 14; }

} // namespace varnok::help
