// Confidence limits in the limit columns: lower at column 50, upper at 60, readable when they are
// wide.
#pragma once

#include "table.hpp"

#include <string>
#include <vector>

namespace varnok::stats {

inline constexpr int lowerLimitColumn = 50;
inline constexpr int upperLimitColumn = 60;
inline constexpr int lastResultColumn = 79;

// The writes that show two limit texts on a row. The lower text stands at column 50 and the upper
// at column 60 while the lower one leaves a blank before column 60 and the upper one ends by column
// 79; otherwise the upper text follows the lower one after a single blank. The caller keeps the two
// texts within 29 characters together (numbers from limitColumns always are).
std::vector<ResultLine> placeLimitTexts(int row, const std::string& lowerText,
                                        const std::string& upperText);

// A limit as the limit columns show it when the fixed-point text would not fit: at most ten
// characters of fixed point as formatFixed(x, 5, 4) gives it, else five significant digits and a
// power of ten
// ("3.9999e+10"), taken from the same digits.
std::string compactLimitText(double x);

// Both limits formatted with formatFixed(limit, 5, 4) and placed as placeLimitTexts does; when even
// the single-blank form would pass column 79, the texts wider than ten characters take the compact
// form first.
std::vector<ResultLine> limitColumns(int row, double lower, double upper);

} // namespace varnok::stats
