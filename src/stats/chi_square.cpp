// Pearson's chi-square and McNemar's test, and the p-value of one degree of freedom they share.
#include "chi_square.hpp"

#include "format.hpp"
#include "guard.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace varnok::stats {
namespace {

constexpr const char* pOneText = "p = 1.0000 ";
constexpr double largestSeriesStatistic = 20.0;

// The upper tail of chi-square with one degree of freedom, 1 - sqrt(2x/pi) e^(-x/2) sum
// x^n/(2n+1)!!, for 0 < x <= 20. Each term is the previous one times x, then divided by the next
// odd number.
double seriesUpperTail(double x) {
    double sum = 1.0;
    double term = 1.0;
    std::int32_t k = 1;
    do {
        k += 2;
        term = term * x / k;
        sum += term;
    } while (term >= 1e-10);
    double g = std::exp(std::log(x) - x / 2.0) * std::sqrt((2.0 / x) / std::numbers::pi);
    return 1.0 - g * sum;
}

struct PValue {
    std::optional<double> value;
    std::string text;
};

PValue chiSquarePValue(double x) {
    if (!(x >= 0.0)) {
        return {std::nullopt, pUndefinedText}; // no statistic of ours is negative or NaN
    }
    if (x == 0.0) {
        return {1.0, pOneText};
    }
    if (x > largestSeriesStatistic) {
        return {std::nullopt, pFloorText};
    }
    double p = seriesUpperTail(x);
    if (p < pFloor) {
        return {p, pFloorText};
    }
    return {p, "p =   " + formatFixed(p, 5, 4)};
}

// The statistic on line 2 after its label, the p text on line 4 at pColumn.
Result statisticResult(const std::string& label, const std::string& name, double x, int pColumn) {
    Result result;
    std::string statistic = formatFixed(x, 8, 4);
    PValue p = chiSquarePValue(x);
    result.lines.push_back({2, 2, label + statistic});
    result.lines.push_back({4, pColumn, p.text});
    result.figures.push_back({name, x, formatFixed(x, 0, 4)});
    result.figures.push_back({name + ".p", p.value, p.text});
    return result;
}

Result refusal(const char* message) {
    Result result;
    result.refused = true;
    result.message = message;
    result.lines.push_back({4, 2, message});
    return result;
}

// A product of two margins, exact in 64 bits (up to about 4e10), divided by the total.
double expectedCount(std::int32_t colMargin, std::int32_t rowMargin, std::int32_t total) {
    std::int64_t product = static_cast<std::int64_t>(colMargin) * rowMargin;
    return static_cast<double>(product) / static_cast<double>(total);
}

} // namespace

std::string chiSquarePValueText(double x) { return chiSquarePValue(x).text; }

Result chiSquare(const CountTable& table) {
    if (auto guard = columnTotalsGuard(table)) {
        return *guard;
    }
    // An empty row makes two expected counts 0 and the statistic 0/0.
    if (table.rowPos() == 0 || table.rowNeg() == 0) {
        return refusal(emptyRowMessage);
    }
    std::int32_t total = table.total();
    double expectedA = expectedCount(table.colPos(), table.rowPos(), total);
    double expectedB = expectedCount(table.colNeg(), table.rowPos(), total);
    double expectedC = expectedCount(table.colPos(), table.rowNeg(), total);
    double expectedD = expectedCount(table.colNeg(), table.rowNeg(), total);
    // Every cell deviates from its expectation by the same amount: square the one of cell a and
    // multiply by the reciprocals summed in the order a, b, c, d.
    double deviation = table.a - expectedA;
    double x = deviation * deviation *
               (1.0 / expectedA + 1.0 / expectedB + 1.0 / expectedC + 1.0 / expectedD);
    return statisticResult("Chi-square : ", "chiSquare", x, 11);
}

Result mcNemar(const CountTable& table) {
    if (table.b == 0 && table.c == 0) {
        return refusal(mcNemarMessage);
    }
    double discordantB = table.b;
    double discordantC = table.c;
    // The correction of 1 has no floor: b = c gives (-1)² / (b + c), a difference of 1 gives 0.
    double corrected = std::fabs(discordantB - discordantC) - 1.0;
    double x = (corrected / (discordantB + discordantC)) * corrected;
    return statisticResult("McNemar Test Chi Square : ", "mcNemar", x, 2);
}

} // namespace varnok::stats
