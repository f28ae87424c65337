// What the analysis tests share: printing result lines, and finding a line or a figure of a result.
#pragma once

#include "stats/table.hpp"

#include <ostream>
#include <string>

namespace varnok::stats {

inline void PrintTo(const ResultLine& line, std::ostream* out) {
    *out << "{row " << line.row << ", col " << line.col << ", \"" << line.text << "\"}";
}

inline std::ostream& operator<<(std::ostream& out, const CountTable& t) {
    return out << "table " << t.a << " " << t.b << " " << t.c << " " << t.d;
}

// The text of the last write at a row and column, as the screen would show it there.
inline std::string textAt(const Result& result, int row, int col) {
    std::string text = "<nothing written>";
    for (const auto& line : result.lines) {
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
