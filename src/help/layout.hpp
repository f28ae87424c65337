// Laying a decoded help topic out into pages and cross-references, and drawing its pages as cells.
#pragma once

#include "help_file.hpp"
#include "help_window_settings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnok::help {

inline constexpr int maxPages = 99;
inline constexpr int maxCrossReferences = 50;
inline constexpr std::uint8_t frameLineChar = 0xCD; // the double horizontal line of the frame

// The colours stacked over the normal text colour by special attributes and cross-references.
struct AttributeStack {
    static constexpr int capacity = 6;
    std::array<std::uint8_t, capacity> colours{};
    int depth = 0;

    // The colour in force: the top, or the normal text colour when nothing is stacked.
    std::uint8_t top(std::uint8_t normal) const { return depth == 0 ? normal : colours[depth - 1]; }
    // Removes the top when it is this colour, else pushes it (a push on a full stack is ignored).
    void toggle(std::uint8_t colour);
    bool operator==(const AttributeStack&) const = default;
};

struct PageStart {
    std::size_t position = 0;  // where the page's text starts in the topic text
    AttributeStack attributes; // the stack in force there
};

struct CrossReference {
    int page = 1;              // from 1
    int line = 1;              // from 1, on that page
    int column = 2;            // inside the frame, where its first character stands
    std::size_t delimiter = 0; // position of the opening delimiter (the code 4's position + 3)
    std::uint16_t target = 0;  // 0 opens the topic index
};

struct TopicLayout {
    std::vector<PageStart> pages;                // at most 99
    std::vector<CrossReference> crossReferences; // at most 50, in text order
    std::size_t end = 0;                         // where the page after the last one would start

    int pageCount() const { return static_cast<int>(pages.size()); }
    // Page k (from 1) runs from its start up to the next page's start.
    std::size_t pageEnd(int page) const;
    // The first cross-reference on the page, or -1.
    int firstCrossReferenceOn(int page) const;
};

// The geometry and colours that layout and drawing need: the window's width and height with the
// frame, and the eight help window colours.
struct PageGeometry {
    int width = 80;
    int height = helpWindowHeight;
    HelpColours colours = helpWindowColors;

    int textLines() const { return height - 2; }
    int innerWidth() const { return width - 2; }
    int lastTextColumn() const { return width - 3; } // columns inside the frame, from 1
};

PageGeometry geometryOf(const HelpWindowSettings& window);

// Pages and cross-references of a decoded topic text; pure. A text without pages (only page
// breaks before its end code) gives no page at all.
TopicLayout layoutTopic(std::span<const std::uint8_t> text, const PageGeometry& geometry);

struct HelpCell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0;
    bool operator==(const HelpCell&) const = default;
};

// The inside of the window, textLines() rows of innerWidth() cells; cell(line, column) from 1.
struct PageCells {
    int lines = 0;
    int columns = 0;
    std::vector<HelpCell> cells;

    HelpCell& cell(int line, int column) { return cells[index(line, column)]; }
    const HelpCell& cell(int line, int column) const { return cells[index(line, column)]; }
    // One line as its characters, for tests and dumps.
    std::string text(int line) const;

private:
    std::size_t index(int line, int column) const {
        return static_cast<std::size_t>((line - 1) * columns + (column - 1));
    }
};

// Page k (from 1) drawn inside the window, with cross-reference `highlighted` (an index into the
// layout's list, -1 for none) in the highlight colour. A page out of range gives a blank inside.
PageCells renderPage(std::span<const std::uint8_t> text, const TopicLayout& layout, int page,
                     int highlighted, const PageGeometry& geometry);

// One cell of a cross-reference as it is redrawn, at (line, column) inside the window.
struct PlacedCell {
    int line = 1;
    int column = 2;
    HelpCell cell;
};

// The visible characters of cross-reference `which`, in the highlight colour or the plain one;
// characters past the text edge or the last line are left out.
std::vector<PlacedCell> renderCrossReference(std::span<const std::uint8_t> text,
                                             const TopicLayout& layout, int which, bool highlighted,
                                             const PageGeometry& geometry);

// The cross-reference of the page whose visible character stands at (line, column) inside the
// window, or -1.
int crossReferenceAt(std::span<const std::uint8_t> text, const TopicLayout& layout, int page,
                     int line, int column, const PageGeometry& geometry);

// The 11 characters of the page indicator on the bottom frame for page k of n: " PgUp/PgDn ",
// frame line in place of "PgUp" on the first page and of "PgDn" on the last. Nothing for a single
// page or a window narrower than 17 columns.
std::optional<std::string> pageIndicator(int page, int pageCount, int windowWidth);
// The screen column where the page indicator starts.
int pageIndicatorColumn(int leftColumn, int windowWidth);

} // namespace varnok::help
