// Rounding to the 40-bit stored real type.
#include "real40.hpp"

#include <cmath>

namespace varnok::stats {

double toReal40(double x) {
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    int exponent = 0;
    double mantissa = std::frexp(std::fabs(x), &exponent); // 0.5 <= mantissa < 1
    // mantissa * 2^40 has at most 13 fraction bits, so adding a half is exact.
    double scaled = std::floor(std::ldexp(mantissa, 40) + 0.5);
    double magnitude = std::ldexp(scaled, exponent - 40);
    std::frexp(magnitude, &exponent);
    if (exponent < -127) {
        return 0.0;
    }
    return std::signbit(x) ? -magnitude : magnitude;
}

} // namespace varnok::stats
