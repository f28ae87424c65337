// What the analysis tests share: printing result lines, and finding a line or a figure of a result.
#pragma once

#include "stats/table.hpp"

#include <ostream>
#include <string>
#include <vector>

namespace varnok::stats {

inline void PrintTo(const ResultLine& line, std::ostream* out) {
    *out << "{line " << line.line << ", column " << line.column << ", \"" << line.text << "\"}";
}

// A line of a result where the screen shows it: the results area is rows 19 to 24 of the screen,
// its column 1 is screen column 2. The tests state the places as a user sees them on the screen.
struct ScreenLine {
    int row = 0;
    int col = 0;
    std::string text;
    bool operator==(const ScreenLine&) const = default;
};

inline void PrintTo(const ScreenLine& line, std::ostream* out) {
    *out << "{row " << line.row << ", col " << line.col << ", \"" << line.text << "\"}";
}

inline ScreenLine onScreen(const ResultLine& line) {
    return {line.line + 18, line.column + 1, line.text};
}

inline std::vector<ScreenLine> onScreen(const std::vector<ResultLine>& lines) {
    std::vector<ScreenLine> out;
    for (const auto& line : lines) {
        out.push_back(onScreen(line));
    }
    return out;
}

inline std::vector<ScreenLine> onScreen(const Result& result) { return onScreen(result.lines); }

inline std::ostream& operator<<(std::ostream& out, const CountTable& t) {
    return out << "table " << t.a << " " << t.b << " " << t.c << " " << t.d;
}

// The text of the last write at a screen row and column, as the screen would show it there.
inline std::string textAt(const Result& result, int row, int col) {
    std::string text = "<nothing written>";
    for (const auto& line : onScreen(result)) {
        if (line.row == row && line.col == col) {
            text = line.text;
        }
    }
    return text;
}

// The figure of that name, or nullptr.
inline const Figure* findFigure(const Result& result, const std::string& name) {
    for (const auto& figure : result.figures) {
        if (figure.name == name) {
            return &figure;
        }
    }
    return nullptr;
}

// One expected write: the table, where, and the text.
struct LineCase {
    CountTable table;
    int row;
    int col;
    const char* text;
};

} // namespace varnok::stats
