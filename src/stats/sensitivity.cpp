// Sensitivity, specificity, predictive values and prevalence of the test against the reference.
#include "sensitivity.hpp"

#include "common.hpp"
#include "format.hpp"
#include "guard.hpp"
#include "real40.hpp"

#include <array>
#include <cmath>
#include <string>

namespace varnok::stats {
namespace {

constexpr double tailArea = 0.025;
constexpr double zQuantile = 1.96;
// z² is formed as the product 1.96 × 1.96 (3.8416), and halved and quartered from that product.
constexpr double zSquared = zQuantile * zQuantile;

constexpr const char* noPositiveTests = "no positive tests";
constexpr const char* noNegativeTests = "no negative tests";

// A proportion and its limits: three figures.
void proportionWithLimits(std::span<FigureValue> out, std::int32_t x, std::int32_t n) {
    out[0] = FigureValue::of(static_cast<double>(x) / static_cast<double>(n));
    out[1] = FigureValue::of(proportionLowerLimit(x, n));
    out[2] = FigureValue::of(proportionUpperLimit(x, n));
}

// A predictive value is 0/0 when its row of the table is empty.
FigureValue ratioOrNothing(std::int32_t numerator, std::int32_t denominator, const char* why) {
    if (denominator == 0) {
        return FigureValue::none(why);
    }
    return FigureValue::of(static_cast<double>(numerator) / static_cast<double>(denominator));
}

// "Sensitivity : 0.8000     (0.5881,0.9233)": the value, five blanks, the limits in parentheses.
void addProportionLine(Result& result, int line, const std::string& label,
                       std::span<const FigureValue> values,
                       std::span<const std::string_view> names) {
    std::string value = formatFixed(values[0].value, 5, 4);
    std::string lower = formatFixed(values[1].value, 5, 4);
    std::string upper = formatFixed(values[2].value, 5, 4);
    result.lines.push_back({line, 2, label + value + "     (" + lower + "," + upper + ")"});
    addFigure(result, names[0], values[0], value);
    addFigure(result, names[1], values[1], lower);
    addFigure(result, names[2], values[2], upper);
}

// An undefined predictive value's line says why.
void addPredictiveLine(Result& result, int line, const std::string& label, const FigureValue& value,
                       std::string_view name) {
    std::string text = value.defined() ? formatFixed(value.value, 5, 4)
                                       : "not defined (" + std::string(value.undefined) + ")";
    result.lines.push_back({line, 2, label + text});
    addFigure(result, name, value, text);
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

const char* sensitivityValues(const CountTable& table, std::span<FigureValue> out) {
    if (const char* refusal = columnTotalsRefusal(table)) {
        return refusal;
    }
    proportionWithLimits(out.subspan(0, 3), table.a, table.colPos());
    proportionWithLimits(out.subspan(3, 3), table.d, table.colNeg());
    out[6] = ratioOrNothing(table.a, table.rowPos(), noPositiveTests);
    out[7] = ratioOrNothing(table.d, table.rowNeg(), noNegativeTests);
    proportionWithLimits(out.subspan(8, 3), table.colPos(), table.total());
    return nullptr;
}

Result sensitivitySpecificity(const CountTable& table) {
    std::array<FigureValue, sensitivityFigureNames.size()> v;
    if (const char* refusal = sensitivityValues(table, v)) {
        return refusedResult(refusal);
    }
    const auto names = std::span<const std::string_view>(sensitivityFigureNames);
    Result result;
    addProportionLine(result, 1, "Sensitivity : ", std::span(v).subspan(0, 3), names.subspan(0, 3));
    addProportionLine(result, 2, "Specificity : ", std::span(v).subspan(3, 3), names.subspan(3, 3));
    addPredictiveLine(result, 3, "Predictive value positive : ", v[6], names[6]);
    addPredictiveLine(result, 4, "Predictive value negative : ", v[7], names[7]);
    addProportionLine(result, 5, "Prevalence  : ", std::span(v).subspan(8, 3), names.subspan(8, 3));
    result.lines.push_back({6, 2, "  95% confidence intervals as suggested by Diamond - see Help"});
    return result;
}

} // namespace varnok::stats
