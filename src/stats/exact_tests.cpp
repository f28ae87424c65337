// Fisher's exact test, the chi-square tests, McNemar's tests and Tango's paired limits.
#include "exact_tests.hpp"

#include "measure_parts.hpp"
#include "proportion_interval.hpp"

#include <algorithm>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <string>

namespace varnok::stats {
namespace {

// Tables whose probability is within this factor of the observed one count as equally probable:
// the probabilities of tied tables differ in the last bits only.
constexpr double tieTolerance = 1.0 + 1e-7;

using Hypergeometric = boost::math::hypergeometric_distribution<double>;

// The first x in [low, high] at which pred turns true, pred being false then true over the range
// (high + 1 when it never does).
template <class P> std::uint64_t firstTrue(std::uint64_t low, std::uint64_t high, P pred) {
    std::uint64_t end = high + 1;
    while (low < end) {
        const std::uint64_t mid = low + (end - low) / 2;
        if (pred(mid)) {
            end = mid;
        } else {
            low = mid + 1;
        }
    }
    return low;
}

struct Margins {
    double marked; // colPos
    double drawn;  // rowPos
    double total;
};

// ln P(a = y) up to the constant of the margins: the terms of y in the binomial coefficients.
double logProbability(const Margins& m, double y) {
    return -std::lgamma(y + 1.0) - std::lgamma(m.marked - y + 1.0) -
           std::lgamma(m.drawn - y + 1.0) - std::lgamma(m.total - m.marked - m.drawn + y + 1.0);
}

// The sum of P(a = y) for y from `from` down to `low`, from the probability at `from`, each term
// from the one before by the ratio of neighbouring probabilities; it stops when the terms no
// longer change the sum.
double lowerTail(const Margins& m, std::uint64_t from, std::uint64_t low, double first) {
    double term = first;
    double sum = first;
    for (std::uint64_t y = from; y > low && term > sum * 1e-17; --y) {
        const auto yd = static_cast<double>(y);
        term *= yd * (m.total - m.marked - m.drawn + yd) /
                ((m.marked - yd + 1.0) * (m.drawn - yd + 1.0));
        sum += term;
    }
    return sum;
}

// The same from `from` up to `high`.
double upperTail(const Margins& m, std::uint64_t from, std::uint64_t high, double first) {
    double term = first;
    double sum = first;
    for (std::uint64_t y = from; y < high && term > sum * 1e-17; ++y) {
        const auto yd = static_cast<double>(y);
        term *= (m.marked - yd) * (m.drawn - yd) /
                ((yd + 1.0) * (m.total - m.marked - m.drawn + yd + 1.0));
        sum += term;
    }
    return sum;
}

Measure withValue(Measure m, std::optional<double> value, const std::string& whyNot) {
    m.estimate = value;
    if (!value) {
        m.note = whyNot;
    }
    return m;
}

// Z(delta) of Tango's score: (b - c - n delta) over its standard error at the constrained estimate
// of the proportion of c-type pairs.
double tangoScore(double b, double c, double n, double delta) {
    const double qa = 2.0 * n;
    const double qb = -b - c + (2.0 * n - b + c) * delta;
    const double qc = -c * delta * (1.0 - delta);
    const double disc = std::max(qb * qb - 4.0 * qa * qc, 0.0);
    const double p21 = std::max((std::sqrt(disc) - qb) / (2.0 * qa), 0.0);
    const double variance = n * (2.0 * p21 + delta * (1.0 - delta));
    const double deviation = b - c - n * delta;
    if (variance <= 0.0) {
        return deviation == 0.0 ? 0.0 : (deviation > 0.0 ? 1e300 : -1e300);
    }
    return deviation / std::sqrt(variance);
}

} // namespace

double chiSquareP(double x) {
    if (x <= 0.0) {
        return 1.0;
    }
    return boost::math::cdf(
        boost::math::complement(boost::math::chi_squared_distribution<double>(1.0), x));
}

std::optional<FisherResult> fisherExact(const CountTable& t) {
    if (t.rowPos() == 0 || t.rowNeg() == 0 || t.colPos() == 0 || t.colNeg() == 0) {
        return std::nullopt;
    }
    // a follows the hypergeometric law of colPos marked cases among rowPos drawn from total.
    const Margins m{static_cast<double>(t.colPos()), static_cast<double>(t.rowPos()),
                    static_cast<double>(t.total())};
    const auto r = static_cast<std::uint64_t>(t.colPos());
    const auto n = static_cast<std::uint64_t>(t.rowPos());
    const auto total = static_cast<std::uint64_t>(t.total());
    const Hypergeometric law(r, n, total);
    const std::uint64_t low = n + r > total ? n + r - total : 0;
    const std::uint64_t high = std::min(n, r);
    const auto x = static_cast<std::uint64_t>(t.a);
    const double observed = boost::math::pdf(law, x);
    // The law rises to its mode and falls after it, so the tables no more probable than the
    // observed one form a lower tail [low, leftEnd) and an upper tail [rightStart, high]. The ends
    // are found on the log scale, where the tie tolerance dwarfs the rounding of lgamma.
    const auto mode = static_cast<std::uint64_t>(std::floor(
        static_cast<double>(n + 1) * static_cast<double>(r + 1) / static_cast<double>(total + 2)));
    const std::uint64_t peak = std::clamp(mode, low, high);
    const double logThreshold = logProbability(m, static_cast<double>(x)) + std::log(tieTolerance);
    auto atMost = [&](std::uint64_t y) {
        return y == x || logProbability(m, static_cast<double>(y)) <= logThreshold;
    };
    const std::uint64_t leftEnd = firstTrue(low, peak, [&](std::uint64_t y) { return !atMost(y); });
    const std::uint64_t rightStart = peak < high ? firstTrue(peak + 1, high, atMost) : high + 1;
    double p = 0.0;
    if (leftEnd > low) {
        p += lowerTail(m, leftEnd - 1, low, boost::math::pdf(law, leftEnd - 1));
    }
    if (rightStart <= high) {
        p += upperTail(m, rightStart, high,
                       rightStart == x ? observed : boost::math::pdf(law, rightStart));
    }
    p = std::min(p, 1.0);
    return FisherResult{p, std::max(p - 0.5 * observed, 0.0)};
}

std::optional<McNemarExact> mcNemarExact(std::int64_t b, std::int64_t c) {
    const std::int64_t n = b + c;
    if (n == 0) {
        return std::nullopt;
    }
    const boost::math::binomial_distribution<double> law(static_cast<double>(n), 0.5);
    const auto k = static_cast<double>(std::min(b, c));
    const double point = boost::math::pdf(law, k);
    if (b == c) {
        return McNemarExact{1.0, 1.0 - 0.5 * point};
    }
    const double p = std::min(1.0, 2.0 * boost::math::cdf(law, k));
    return McNemarExact{p, std::max(p - point, 0.0)};
}

PairedLimits tangoLimits(std::int64_t b, std::int64_t c, std::int64_t n, double level) {
    const double z = twoSidedZ(level);
    const auto bd = static_cast<double>(b);
    const auto cd = static_cast<double>(c);
    const auto nd = static_cast<double>(n);
    const double estimate = (bd - cd) / nd;
    // The score falls as delta grows; each limit is where it crosses -z or z.
    auto solve = [&](double target, double from, double to) {
        auto excess = [&](double delta) { return tangoScore(bd, cd, nd, delta) - target; };
        if ((excess(from) > 0.0) == (excess(to) > 0.0)) {
            return to;
        }
        std::uintmax_t iterations = 200;
        auto [lo, hi] = boost::math::tools::toms748_solve(
            excess, std::min(from, to), std::max(from, to),
            boost::math::tools::eps_tolerance<double>(50), iterations);
        return (lo + hi) / 2.0;
    };
    const double lower = estimate <= -1.0 ? -1.0 : solve(z, estimate, -1.0);
    const double upper = estimate >= 1.0 ? 1.0 : solve(-z, estimate, 1.0);
    return {std::min(lower, estimate), std::max(upper, estimate)};
}

std::vector<Measure> associationTests(const CountTable& t, double level) {
    std::vector<Measure> out;
    const bool margins = t.rowPos() > 0 && t.rowNeg() > 0 && t.colPos() > 0 && t.colNeg() > 0;
    const char* emptyMargin = "a row or a column of the table is empty";
    std::optional<double> pearson;
    std::optional<double> yates;
    if (margins) {
        // |ad - bc| is exact in 64 bits; the rest is one division of products of margins.
        const auto ad = static_cast<std::int64_t>(t.a) * t.d;
        const auto bc = static_cast<std::int64_t>(t.b) * t.c;
        const auto cross = static_cast<double>(ad > bc ? ad - bc : bc - ad);
        const auto n = static_cast<double>(t.total());
        const double margins4 = static_cast<double>(t.rowPos()) * t.rowNeg() *
                                static_cast<double>(t.colPos()) * t.colNeg();
        pearson = n * (cross / margins4) * cross;
        // Yates' half never takes the deviation past zero.
        const double corrected = std::max(cross - n / 2.0, 0.0);
        yates = n * (corrected / margins4) * corrected;
    }
    out.push_back(
        withValue(namedMeasure("pearson_chi_square", "Pearson chi-square", "Pearson, 1 df"),
                  pearson, emptyMargin));
    out.push_back(withValue(namedMeasure("pearson_p", "Pearson p", "chi-square, 1 df"),
                            pearson ? std::optional(chiSquareP(*pearson)) : std::nullopt,
                            emptyMargin));
    out.push_back(
        withValue(namedMeasure("yates_chi_square", "Yates chi-square", "Yates-corrected, 1 df"),
                  yates, emptyMargin));
    out.push_back(withValue(namedMeasure("yates_p", "Yates p", "chi-square, 1 df"),
                            yates ? std::optional(chiSquareP(*yates)) : std::nullopt, emptyMargin));
    const auto fisher = fisherExact(t);
    out.push_back(withValue(namedMeasure("fisher_p", "Fisher p", "Fisher exact, two-sided"),
                            fisher ? std::optional(fisher->p) : std::nullopt, emptyMargin));
    out.push_back(
        withValue(namedMeasure("fisher_mid_p", "Fisher mid-p", "Fisher exact mid-p, two-sided"),
                  fisher ? std::optional(fisher->midP) : std::nullopt, emptyMargin));

    const char* noPairs = "no discordant pairs (b = c = 0)";
    const auto exact = mcNemarExact(t.b, t.c);
    out.push_back(
        withValue(namedMeasure("mcnemar_exact_p", "McNemar exact p", "binomial, two-sided"),
                  exact ? std::optional(exact->p) : std::nullopt, noPairs));
    out.push_back(
        withValue(namedMeasure("mcnemar_mid_p", "McNemar mid-p", "binomial mid-p, two-sided"),
                  exact ? std::optional(exact->midP) : std::nullopt, noPairs));
    std::optional<double> plain;
    std::optional<double> corrected;
    if (t.b + t.c > 0) {
        const auto diff = static_cast<double>(std::abs(static_cast<std::int64_t>(t.b) - t.c));
        const auto pairs = static_cast<double>(t.b + t.c);
        plain = diff / pairs * diff;
        const double cut = std::max(diff - 1.0, 0.0); // the correction of 1, floored at zero
        corrected = cut / pairs * cut;
    }
    out.push_back(
        withValue(namedMeasure("mcnemar_chi_square", "McNemar chi-square", "uncorrected, 1 df"),
                  plain, noPairs));
    out.push_back(withValue(namedMeasure("mcnemar_p", "McNemar p", "chi-square, 1 df"),
                            plain ? std::optional(chiSquareP(*plain)) : std::nullopt, noPairs));
    out.push_back(
        withValue(namedMeasure("mcnemar_corrected_chi_square", "McNemar corrected chi-square",
                               "corrected by 1, floored at 0, 1 df"),
                  corrected, noPairs));
    out.push_back(
        withValue(namedMeasure("mcnemar_corrected_p", "McNemar corrected p", "chi-square, 1 df"),
                  corrected ? std::optional(chiSquareP(*corrected)) : std::nullopt, noPairs));

    Measure paired =
        namedMeasure("paired_difference", "Paired difference (test - reference)", "Tango score");
    if (t.total() > 0) {
        paired.estimate = static_cast<double>(t.b - t.c) / t.total();
        const PairedLimits limits = tangoLimits(t.b, t.c, t.total(), level);
        paired.lower = limits.lower;
        paired.upper = limits.upper;
    } else {
        paired.note = "the table is empty";
    }
    out.push_back(paired);
    return out;
}

} // namespace varnok::stats
