// Numbers as the results area shows them.
#pragma once

#include <string>

namespace varnok::stats {

// A fixed-point text of x with `places` decimals, padded on the left with blanks to `width`; never
// cut. The digits are those of x rounded to the stored real type, twelve significant digits at
// most, the last shown place rounded half away from zero; a negative x keeps its "-" even when
// every digit is 0.
std::string formatFixed(double x, unsigned width, unsigned places);

// Every p-value is shown with four decimals down to a floor; below it, one text for all.
inline constexpr double pFloor = 0.0001;
inline constexpr const char* pFloorText = "p < 0.0001 ";
inline constexpr const char* pUndefinedText = "p not defined";

} // namespace varnok::stats
