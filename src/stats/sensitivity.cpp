// Sensitivity, specificity, predictive values and prevalence of the test against the reference.
#include "sensitivity.hpp"

#include "format.hpp"
#include "guard.hpp"
#include "real40.hpp"

#include <cmath>
#include <optional>
#include <string>

namespace varnok::stats {
namespace {

constexpr double tailArea = 0.025;
constexpr double zQuantile = 1.96;
// z² is formed as the product 1.96 × 1.96 (3.8416), and halved and quartered from that product.
constexpr double zSquared = zQuantile * zQuantile;

struct Proportion {
    double value = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

Proportion proportionWithLimits(std::int32_t x, std::int32_t n) {
    return {static_cast<double>(x) / static_cast<double>(n), proportionLowerLimit(x, n),
            proportionUpperLimit(x, n)};
}

// "Sensitivity : 0.8000     (0.5881,0.9233)": the value, five blanks, the limits in parentheses.
void addProportionLine(Result& result, int line, const std::string& label, const std::string& name,
                       const Proportion& p) {
    std::string value = formatFixed(p.value, 5, 4);
    std::string lower = formatFixed(p.lower, 5, 4);
    std::string upper = formatFixed(p.upper, 5, 4);
    result.lines.push_back({line, 2, label + value + "     (" + lower + "," + upper + ")"});
    result.figures.push_back({name, p.value, value});
    result.figures.push_back({name + ".lower", p.lower, lower});
    result.figures.push_back({name + ".upper", p.upper, upper});
}

// A predictive value is 0/0 when its row of the table is empty; the line then says why.
void addPredictiveLine(Result& result, int line, const std::string& label, const std::string& name,
                       std::optional<double> value, const std::string& whyUndefined) {
    std::string text = value ? formatFixed(*value, 5, 4) : "not defined (" + whyUndefined + ")";
    result.lines.push_back({line, 2, label + text});
    result.figures.push_back({name, value, text});
}

std::optional<double> ratioOrNothing(std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) {
        return std::nullopt;
    }
    return static_cast<double>(numerator) / static_cast<double>(denominator);
}

} // namespace

double proportionLowerLimit(std::int32_t x, std::int32_t n) {
    if (x == 0) {
        return 0.0;
    }
    double count = static_cast<double>(n);
    if (x == n) {
        return toReal40(std::exp(std::log(tailArea) / count));
    }
    double t = static_cast<double>(x) + tailArea - 0.5; // a continuity correction of 0.475
    double root = std::sqrt(t * (1.0 - t / count) + zSquared / 4.0);
    return toReal40((t + zSquared / 2.0 - zQuantile * root) / (count + zSquared));
}

double proportionUpperLimit(std::int32_t x, std::int32_t n) {
    if (x == n) {
        return 1.0;
    }
    double count = static_cast<double>(n);
    if (x == 0) {
        return toReal40(1.0 - std::exp(std::log(tailArea) / count));
    }
    double t = static_cast<double>(x) - tailArea + 0.5;
    double root = std::sqrt(t * (1.0 - t / count) + zSquared / 4.0);
    return toReal40((t + zSquared / 2.0 + zQuantile * root) / (count + zSquared));
}

Result sensitivitySpecificity(const CountTable& table) {
    if (auto refusal = columnTotalsGuard(table)) {
        return *refusal;
    }
    Proportion sensitivity = proportionWithLimits(table.a, table.colPos());
    Proportion specificity = proportionWithLimits(table.d, table.colNeg());
    Proportion prevalence = proportionWithLimits(table.colPos(), table.total());
    std::optional<double> predictivePositive = ratioOrNothing(table.a, table.rowPos());
    std::optional<double> predictiveNegative = ratioOrNothing(table.d, table.rowNeg());

    Result result;
    addProportionLine(result, 1, "Sensitivity : ", "sensitivity", sensitivity);
    addProportionLine(result, 2, "Specificity : ", "specificity", specificity);
    addPredictiveLine(result, 3, "Predictive value positive : ", "predictiveValuePositive",
                      predictivePositive, "no positive tests");
    addPredictiveLine(result, 4, "Predictive value negative : ", "predictiveValueNegative",
                      predictiveNegative, "no negative tests");
    addProportionLine(result, 5, "Prevalence  : ", "prevalence", prevalence);
    result.lines.push_back({6, 2, "  95% confidence intervals as suggested by Diamond - see Help"});
    return result;
}

} // namespace varnok::stats
