// Results for scripts and reports: the results area's lines as plain text, or the figures as JSON.
#pragma once

#include "stats/table.hpp"

#include <string>
#include <vector>

namespace varnok {

// The rows of the results area for one result, as the screen shows them without the frame: from the
// first row written to the last, trailing blanks trimmed, blank rows between kept.
std::vector<std::string> resultRows(const stats::Result& result);

// Each chosen menu item (1 to 8) under its menu name, with its result rows; a blank line between.
std::string textReport(const stats::CountTable& table, const std::vector<int>& items);

// The same results as one JSON document: the counts, then per analysis its figures (the text shown
// and the full value), its message when the table is refused, and its rows.
std::string jsonReport(const stats::CountTable& table, const std::vector<int>& items);

} // namespace varnok
