// The full report of one table in the formats a script reads.
#include "measure_report.hpp"

namespace varnok {

std::string measureReport(const stats::CountTable&, const stats::MeasureOptions&, ReportFormat) {
    return "\n";
}

std::optional<stats::IntervalMethod> intervalMethodNamed(std::string_view name) {
    if (name == "screen") {
        return stats::IntervalMethod::Screen;
    }
    return std::nullopt;
}

std::optional<stats::RatioMethod> ratioMethodNamed(std::string_view name) {
    if (name == "screen") {
        return stats::RatioMethod::Screen;
    }
    return std::nullopt;
}

std::vector<std::string> intervalMethodNames() { return {"screen"}; }
std::vector<std::string> ratioMethodNames() { return {"screen"}; }

} // namespace varnok
