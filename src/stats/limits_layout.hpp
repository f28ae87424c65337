// Confidence limits in the limit columns: lower at column 49 of the results area, upper at 59,
// readable when they are wide.
#pragma once

#include "table.hpp"

#include <string>
#include <vector>

namespace varnok::stats {

inline constexpr int lowerLimitColumn = 49;
inline constexpr int upperLimitColumn = 59;
inline constexpr int lastResultColumn = 78;

// The writes that show two limit texts on a line. The lower text stands at column 49 and the upper
// at column 59 while the lower one leaves a blank before column 59 and the upper one ends by column
// 78; otherwise the upper text follows the lower one after a single blank. The caller keeps the two
// texts within 29 characters together (numbers from limitColumns always are).
std::vector<ResultLine> placeLimitTexts(int line, const std::string& lowerText,
                                        const std::string& upperText);

// A limit as the limit columns show it when the fixed-point text would not fit: at most ten
// characters of fixed point as formatFixed(x, 5, 4) gives it, else five significant digits and a
// power of ten
// ("3.9999e+10"), taken from the same digits.
std::string compactLimitText(double x);

// Both limits formatted with formatFixed(limit, 5, 4) and placed as placeLimitTexts does; when even
// the single-blank form would pass column 78, the texts wider than ten characters take the compact
// form first.
std::vector<ResultLine> limitColumns(int line, double lower, double upper);

} // namespace varnok::stats
