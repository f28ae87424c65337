// The odds ratio and its 95% limits by Sato's method, zero cells taken as one half.
#include "odds_ratio.hpp"

#include "common.hpp"
#include "format.hpp"
#include "guard.hpp"
#include "limits_layout.hpp"
#include "wording.hpp"

#include <array>
#include <cmath>

namespace varnok::stats {
namespace {

// z² is 3.84 here, not 1.96²: the published method uses it.
constexpr double zSquared = 3.84;

// The roots of Q²ψ² − (2PQ + z²T)ψ + P² = 0. Products of two cells are below 2^34 in halves, so the
// double products are exact, as integer products would be. n is the total of the counts as entered.
Limits satoLimits(double cellA, double cellB, double cellC, double cellD, double n) {
    double p = cellA * cellD / n;
    double q = cellB * cellC / n;
    double r = (cellA + cellD) / n;
    double s = (cellB + cellC) / n;
    double t = p * (s + 1.0 / n) + q * (r + 1.0 / n);
    double u = 2.0 * p * q + zSquared * t;
    double v = std::sqrt((4.0 * p * q + zSquared * t) * zSquared * t);
    return {(u - v) / 2.0 / q / q, (u + v) / 2.0 / q / q};
}

} // namespace

const char* oddsRatioValues(const CountTable& table, std::span<FigureValue> out) {
    if (const char* refusal = columnTotalsRefusal(table)) {
        return refusal;
    }
    double cellA = workingCell(table.a);
    double cellB = workingCell(table.b);
    double cellC = workingCell(table.c);
    double cellD = workingCell(table.d);
    double n = static_cast<double>(table.total()); // zero cells count as 0 here, not 0.5
    // A·D first, then divided by C, then by B.
    out[0] = FigureValue::of(cellA * cellD / cellC / cellB);
    Limits limits = satoLimits(cellA, cellB, cellC, cellD, n);
    out[1] = FigureValue::of(limits.lower);
    out[2] = FigureValue::of(limits.upper);
    return nullptr;
}

Result oddsRatio(const CountTable& table) {
    std::array<FigureValue, oddsRatioFigureNames.size()> v;
    if (const char* refusal = oddsRatioValues(table, v)) {
        return refusedResult(refusal);
    }
    Result result;
    result.lines = {
        {3, 2, std::string(oddsRatioLabel) + " : " + formatFixed(v[0].value, 8, 4)},
        {1, 49, "Lower"},
        {2, 49, "Bound"},
        {1, 59, "Upper"},
        {2, 59, "Bound"},
    };
    std::vector<ResultLine> limitLines = limitColumns(3, v[1].value, v[2].value);
    result.lines.insert(result.lines.end(), limitLines.begin(), limitLines.end());
    result.lines.push_back({5, 9, "95% confidence limits as calculated by the method of Sato"});
    addFigure(result, oddsRatioFigureNames[0], v[0], formatFixed(v[0].value, 0, 4));
    addFigure(result, oddsRatioFigureNames[1], v[1], limitLines[0].text);
    addFigure(result, oddsRatioFigureNames[2], v[2], limitLines[1].text);
    return result;
}

} // namespace varnok::stats
