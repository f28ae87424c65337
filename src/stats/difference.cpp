// The difference between two proportions with the limits of Hauck and Anderson.
#include "difference.hpp"

#include "format.hpp"
#include "guard.hpp"
#include "real40.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace varnok::stats {
namespace {

struct Limits {
    double lower = 0.0;
    double upper = 0.0;
};

// A normal interval whose standard error divides by n − 1 in each column, widened by one over twice
// the smaller column total. Every named value is held in the stored type between steps. A column of
// one case makes its term of the standard error 0/0: there are no limits then.
std::optional<Limits> hauckAndersonLimits(double p1, double q1, double p2, double q2, double diff,
                                          std::int32_t colPos, std::int32_t colNeg) {
    if (colPos == 1 || colNeg == 1) {
        return std::nullopt;
    }
    double se = toReal40(std::sqrt(p1 * q1 / static_cast<double>(colPos - 1) +
                                   p2 * q2 / static_cast<double>(colNeg - 1)));
    // Equal totals take colNeg, the same value.
    std::int32_t smaller = colPos < colNeg ? colPos : colNeg;
    double cc = toReal40(1.0 / (2.0 * static_cast<double>(smaller)));
    double lower = toReal40(diff - (1.96 * se + cc));
    double upper = toReal40(diff + (1.96 * se + cc));
    return Limits{lower, upper};
}

// A limit's figure: its value and text, or no value and the reason.
Figure limitFigure(const std::string& name, const std::optional<Limits>& limits, bool upper) {
    if (!limits) {
        return {name, std::nullopt, "not defined: a column has one case"};
    }
    double value = upper ? limits->upper : limits->lower;
    return {name, value, formatFixed(value, 0, 4)};
}

std::string limitsText(const std::optional<Limits>& limits) {
    if (!limits) {
        return differenceLimitsUndefinedText;
    }
    return "(" + formatFixed(limits->lower, 5, 4) + "," + formatFixed(limits->upper, 5, 4) + ")";
}

} // namespace

Result differenceOfProportions(const CountTable& table) {
    if (auto refusal = columnTotalsGuard(table)) {
        return *refusal;
    }
    double p1 = toReal40(static_cast<double>(table.a) / static_cast<double>(table.colPos()));
    double q1 = toReal40(1.0 - p1);
    double p2 = toReal40(static_cast<double>(table.b) / static_cast<double>(table.colNeg()));
    double q2 = toReal40(1.0 - p2);
    double diff = toReal40(std::fabs(p1 - p2)); // the size of the difference, without its sign
    std::optional<Limits> limits =
        hauckAndersonLimits(p1, q1, p2, q2, diff, table.colPos(), table.colNeg());

    Result result;
    result.lines = {
        {1, 2, "p1 = " + formatFixed(p1, 6, 4)},
        {1, 22, "p2 = " + formatFixed(p2, 6, 4)},
        {3, 2, "Difference : " + formatFixed(diff, 6, 4)},
        {3, 29, limitsText(limits)},
        {5, 4, "This represents the 95% confidence intervals using the method"},
        {6, 4, "described by Hauck and Anderson, American Statistician 1986;40:318-322"},
    };
    result.figures = {
        {"p1", p1, formatFixed(p1, 0, 4)},
        {"p2", p2, formatFixed(p2, 0, 4)},
        {"difference", diff, formatFixed(diff, 0, 4)},
        limitFigure("difference.lower", limits, false),
        limitFigure("difference.upper", limits, true),
    };
    return result;
}

} // namespace varnok::stats
