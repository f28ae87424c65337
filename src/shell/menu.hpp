// The calculations menu: one table of its items, read by drawing, letter search, help and dispatch.
// Items 1 to 8 are the analyses of stats/analyses.hpp, in their order.
#pragma once

#include "stats/analyses.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace varnok {

using Analysis = stats::Analysis;

struct MenuItem {
    int number;
    const char* label;
    std::optional<std::uint16_t> helpTopic; // set when the item is chosen; Quit leaves it
    Analysis analysis;                      // items 1 to 8; none for "Return to table" and "Quit"
};

inline constexpr int returnToTableItem = 9;
inline constexpr int quitItem = 10;

const std::array<MenuItem, 10>& menuItems();

} // namespace varnok
