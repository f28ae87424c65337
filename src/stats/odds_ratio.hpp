// The odds ratio of the fourfold table with Sato's 95% limits.
#pragma once

#include "figures.hpp"
#include "table.hpp"

#include <array>
#include <span>
#include <string_view>

namespace varnok::stats {

// (a·d)/(b·c) with every zero cell taken as 0.5, and its limits by Sato's method.
Result oddsRatio(const CountTable& table);

inline constexpr std::array<std::string_view, 3> oddsRatioFigureNames = {
    "oddsRatio", "oddsRatio.lower", "oddsRatio.upper"};

// The numbers of those figures, or the refusal message (see FigureValuesOf).
const char* oddsRatioValues(const CountTable& table, std::span<FigureValue> out);

} // namespace varnok::stats
