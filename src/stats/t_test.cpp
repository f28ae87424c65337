// The pooled two-sample t test for small tables, with the exact p-value of Student's t
// distribution.
#include "t_test.hpp"

#include "format.hpp"
#include "guard.hpp"
#include "wording.hpp"

#include <cmath>
#include <numbers>
#include <optional>

namespace varnok::stats {
namespace {

constexpr const char* pOneText = "p = 1.000";
constexpr double twoOverPi = 0.6366197723675814;

// A zero cell enters as 0.5 on its own; the others keep their counts.
double workingCell(std::int32_t count) { return count == 0 ? 0.5 : static_cast<double>(count); }

// The terms of both series hold y^i / (y + 1)^i = cos^(2i) of the angle of t, and the factorials
// beside it. Formed separately, y^i and (y + 1)^(i + 0.5) pass the double range for a small t with
// many degrees of freedom (y = df / t^2 reaches 1e8 and more), and the quotient becomes inf/inf. So
// each series starts from its first term as written and forms every later term from the one before,
// by the ratio of the two: no factor of a term is ever larger than the term itself. These are the
// cosine squared and its complement, written with x = t^2 / df so that they stay finite for any t.
struct Angle {
    double cosSquared = 0; // y / (y + 1)
    double sinSquared = 0; // 1 / (y + 1)
};

Angle angleOf(double t, int df) {
    const double x = t * t / df;
    return {1 / (1 + x), x / (1 + x)};
}

struct PValue {
    std::optional<double> value;
    std::string text;
};

// The two-sided p of |t| = t; a t of 0 has p = 1 and its own text.
PValue tPValue(double t, int df) {
    if (t == 0.0) {
        return {1.0, pOneText};
    }
    if (!(t > 0.0) || df < 1) {
        return {std::nullopt, pUndefinedText};
    }
    // Only the lowest bit of df decides which series applies.
    const double q = (df & 1) != 0 ? tTailOdd(t, df) : tTailEven(t, df);
    const double p = 2 * q;
    if (p < pFloor) {
        return {p, pFloorText};
    }
    return {p, "p = " + formatFixed(p, 5, 4)};
}

Result advice() {
    Result result;
    result.refused = true;
    result.message = tTestLargeSampleText;
    result.lines = {
        {2, 2, tTestLargeSampleText},
        {3, 2, "We define large sample size as greater than 100."},
        {5, 2, "We recommend the Pearson Chi-square."},
    };
    return result;
}

// t = sqrt((total - 2) / total) (A D - B C) / sqrt(colNeg A C + colPos B D), working cells mixed
// with the margins of the counts as entered, in this order of evaluation.
double tStatistic(const CountTable& table) {
    const double cellA = workingCell(table.a);
    const double cellB = workingCell(table.b);
    const double cellC = workingCell(table.c);
    const double cellD = workingCell(table.d);
    const double total = table.total();
    const double scale = std::sqrt((table.total() - 2) / total);
    const double difference = cellA * cellD - cellB * cellC;
    const double spread =
        std::sqrt(table.colNeg() * cellA * cellC + table.colPos() * cellB * cellD);
    const double t = difference / spread * scale;
    return t == 0.0 ? 0.0 : t; // a t of -0.0 (from total = 2) is no negative result
}

} // namespace

namespace tseries {

double power(double u, double v) { return v == 0.0 ? 1.0 : std::exp(v * std::log(u)); }

double factorial(int n) {
    double product = 1;
    for (int k = 2; k <= n; ++k) {
        product *= k;
    }
    return product;
}

double oddProduct(int n) {
    double product = 1;
    for (int k = 1; k <= n; ++k) {
        product *= 2 * k - 1;
    }
    return product;
}

double halfIntegerProduct(double s) {
    // 0.88623 is kept as written; it cancels in every ratio the series use.
    double product = 0.88623;
    const auto last = static_cast<long>(std::trunc(s));
    for (long k = 1; k <= last; ++k) {
        product *= k - 0.5;
    }
    return product;
}

} // namespace tseries

// sin(angle) times the sum over i < df/2 of (1 3 ... (2i - 1)) / (2 4 ... 2i) cos^(2i): P(|T| < t).
// Term i is y^i hip(i + 0.5) / ((y + 1)^(i + 0.5) i! hip(0.5)); term i over term i - 1 is
// cos^2 * (i - 0.5) / i.
double tTailEven(double t, int df) {
    using namespace tseries;
    const Angle angle = angleOf(t, df);
    const int m = df / 2;
    double sum = 0;
    double term = power(angle.sinSquared, 0.5) * halfIntegerProduct(0.5) /
                  (factorial(0) * halfIntegerProduct(0.5));
    for (int i = 0; i < m; ++i) {
        if (i > 0) {
            term *= angle.cosSquared * (i - 0.5) / i;
        }
        sum += term;
    }
    return (1 - sum) / 2;
}

// 1 - 2 angle / pi less (2 / pi) sin cos times the sum over j < (df - 1)/2 of (2 4 ... 2j) / (1 3
// ... (2j + 1)) cos^(2j). Term i is y^(i - 0.5) 2^i (i - 1)! / pi / (y + 1)^i / oddProduct(i); term
// i over term i - 1 is cos^2 * 2 (i - 1) / (2i - 1).
double tTailOdd(double t, int df) {
    using namespace tseries;
    const Angle angle = angleOf(t, df);
    const int m = (df - 1) / 2;
    double sum = 0;
    // Term 1 as written, y^0.5 / (y + 1) = sin cos, in the angle's own terms.
    double term = power(angle.cosSquared * angle.sinSquared, 0.5) * power(2, 1) * factorial(0) /
                  std::numbers::pi / oddProduct(1);
    for (int i = 1; i <= m; ++i) {
        if (i > 1) {
            term *= angle.cosSquared * 2 * (i - 1) / (2 * i - 1);
        }
        sum -= term;
    }
    // arctan(sqrt(y)) = arctan(sqrt(df) / t), the angle's complement to pi / 2.
    const double a = std::atan2(std::sqrt(static_cast<double>(df)), t) * twoOverPi;
    return (sum + a) / 2;
}

std::string tPValueText(double t, int df) { return tPValue(t, df).text; }

Result tTest(const CountTable& table) {
    if (auto refusal = columnTotalsGuard(table)) {
        return *refusal;
    }
    if (table.total() > largestTTestTotal) {
        return advice();
    }
    const double t = tStatistic(table);
    const std::int32_t df = table.total() - 2;
    const PValue p = tPValue(std::fabs(t), df);
    Result result;
    result.lines = {
        {2, 2,
         "t = " + formatFixed(t, 5, 4) + " with " + formatInteger(df) + " degrees of freedom "},
        {4, 2, p.text},
    };
    result.figures = {
        {"t", t, formatFixed(t, 0, 4)},
        {"t.df", static_cast<double>(df), formatInteger(df)},
        {"t.p", p.value, p.text},
    };
    return result;
}

} // namespace varnok::stats
