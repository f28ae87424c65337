// The stored real type: rounding to a 40-bit mantissa, ties away from zero, tiny values to 0.
#include "stats/real40.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace varnok::stats {
namespace {

TEST(Real40, RoundsToFortyBitsTiesAwayFromZero) {
    const double ulp = std::ldexp(1.0, -39); // the last mantissa bit of numbers in [1, 2)
    struct Case {
        double in;
        double out;
    } cases[] = {
        {0.0, 0.0},
        {1.0, 1.0},
        {1.0 + ulp, 1.0 + ulp},
        {1.0 + ulp / 2, 1.0 + ulp},        // a tie goes away from zero
        {-(1.0 + ulp / 2), -(1.0 + ulp)},  // on the magnitude
        {1.0 + ulp / 2 - ulp / 1024, 1.0}, // just below a tie goes down
        {1.0 + ulp * 0.75, 1.0 + ulp},
        {2.0 - ulp / 2, 2.0},                           // a carry into the exponent
        {std::ldexp(1.0, -128), std::ldexp(1.0, -128)}, // the smallest value kept
        {std::ldexp(1.0, -129), 0.0},                   // below the range
        {-std::ldexp(1.0, -140), 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toReal40(c.in), c.out) << "input " << c.in;
    }
}

TEST(Real40, OneThirdKeepsFortyBits) {
    double third = toReal40(1.0 / 3.0);
    EXPECT_NE(third, 1.0 / 3.0);
    EXPECT_NEAR(third, 1.0 / 3.0, std::ldexp(1.0, -41));
    EXPECT_EQ(toReal40(third), third);
}

} // namespace
} // namespace varnok::stats
