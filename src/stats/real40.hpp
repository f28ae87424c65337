// The stored real type: a 40-bit mantissa (39 stored bits after the implicit 1) and an 8-bit
// exponent.
#pragma once

namespace varnok::stats {

// Round x to the stored real type: to nearest on the magnitude, a tie going away from zero; a
// magnitude below the type's smallest (2^-128) becomes 0. Several published figures depend on this
// in their last digit, so values the method keeps between steps pass through here exactly where the
// method says.
double toReal40(double x);

} // namespace varnok::stats
