// How the tests print result lines and figures when a comparison fails: row, column and the text.
#pragma once

#include "stats/table.hpp"

#include <ostream>

namespace varnok::stats {

inline void PrintTo(const ResultLine& line, std::ostream* out) {
    *out << "{row " << line.row << ", col " << line.col << ", \"" << line.text << "\"}";
}

} // namespace varnok::stats
