// The pooled two-sample t test for small tables, with the exact p-value of Student's t
// distribution.
#pragma once

#include "table.hpp"

#include <string>

namespace varnok::stats {

inline constexpr std::int32_t largestTTestTotal = 100;

// Menu item "T test for small samples": a in colPos against b in colNeg, total - 2 degrees of
// freedom. Refuses an empty column, and turns away more than 100 cases with the advice to use
// chi-square.
Result tTest(const CountTable& table);

// The two-sided p text of |t| = t > 0 with df >= 1 degrees of freedom: "p = 0.0362", or "p < 0.0001
// " (one trailing blank) below 0.0001.
std::string tPValueText(double t, int df);

// The upper tail P(T > t) of Student's t for t > 0, by the closed finite series of an even or an
// odd df.
double tTailEven(double t, int df);
double tTailOdd(double t, int df);

namespace tseries {

// The building blocks of the two series. power(u, v) = u^v for u > 0 as exp(v ln u), power(u, 0) =
// 1; factorial(n) = n!, 1 below 2; oddProduct(n) = 1 * 3 * ... * (2n - 1), 1 below 1;
// halfIntegerProduct(s) = 0.88623 * (1 - 0.5) * (2 - 0.5) * ... * (K - 0.5) with K = s cut to an
// integer.
double power(double u, double v);
double factorial(int n);
double oddProduct(int n);
double halfIntegerProduct(double s);

} // namespace tseries

} // namespace varnok::stats
