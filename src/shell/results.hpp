// The results area: rows 19 to 24 inside the frame, cleared and written by every analysis.
#pragma once

#include "screen/colours.hpp"
#include "screen/screen.hpp"
#include "stats/table.hpp"

namespace varnok {

inline constexpr int resultsTop = 19;
inline constexpr int resultsBottom = 24;
// Column 1 of an analysis's lines is the screen column just inside the frame's left side.
inline constexpr int resultsLeft = 2;

// Rewrites rows 19 to 24 as the frame's two sides with blanks between them.
void clearResults(Screen& screen);
// Clears the area and writes the result's lines, each at its place in the area.
void showResult(Screen& screen, const stats::Result& result);

} // namespace varnok
