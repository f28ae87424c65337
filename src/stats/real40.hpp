// The stored real type: a 40-bit mantissa (39 stored bits after the implicit 1) and an 8-bit
// exponent.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace varnok::stats {

// Round x to the stored real type: to nearest on the magnitude, a tie going away from zero; a
// magnitude below the type's smallest (2^-128) becomes 0. Several published figures depend on this
// in their last digit, so values the method keeps between steps pass through here exactly where the
// method says.
//
// It works on the bits of the double: its 52 fraction bits keep the 39 of the stored type, and
// adding half of the last kept bit before clearing the 13 dropped ones rounds the magnitude to
// nearest with ties away from zero (a carry runs on into the exponent as it should). The
// likelihood-ratio search rounds hundreds of values per table, so this stays a few instructions.
inline double toReal40(double x) {
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    constexpr std::uint64_t signBit = std::uint64_t{1} << 63;
    constexpr int droppedBits = 52 - 39;
    constexpr std::uint64_t half = std::uint64_t{1} << (droppedBits - 1);
    constexpr std::uint64_t dropped = (std::uint64_t{1} << droppedBits) - 1;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t magnitudeBits = ((bits & ~signBit) + half) & ~dropped;
    const double magnitude = std::bit_cast<double>(magnitudeBits);
    if (magnitude < 0x1p-128) { // below the smallest stored value
        return 0.0;
    }
    return (bits & signBit) != 0 ? -magnitude : magnitude;
}

} // namespace varnok::stats
