// The full report of one table as text, JSON or CSV, and the names the command line gives the
// methods.
#pragma once

#include "stats/measures.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

enum class ReportFormat { Text, Json, Csv };

// The report of every measure of the table, ending with a newline: aligned text (measure,
// estimate, lower, upper, method; the level stated once), one JSON document, or tidy CSV with one
// row per figure.
std::string measureReport(const stats::CountTable& table, const stats::MeasureOptions& options,
                          ReportFormat format);

// The methods by the names the command line takes ("wilson", "exact"); nothing for an unknown name.
std::optional<stats::IntervalMethod> intervalMethodNamed(std::string_view name);
std::optional<stats::RatioMethod> ratioMethodNamed(std::string_view name);
std::vector<std::string> intervalMethodNames();
std::vector<std::string> ratioMethodNames();

} // namespace varnok
