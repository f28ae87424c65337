// The eight analyses in menu order: the one list that the menu, the command line, the reports and
// the tests read.
#pragma once

#include "figures.hpp"
#include "table.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace varnok::stats {

using Analysis = Result (*)(const CountTable&);

// Writes an analysis's figures into out (one per name, in order) and returns null, or returns its
// refusal message and leaves out as it was. The Result of the analysis is formed from these very
// numbers.
using FigureValuesOf = const char* (*)(const CountTable&, std::span<FigureValue>);

struct AnalysisEntry {
    int number;              // the menu item, 1 to 8
    const char* label;       // as the menu and the reports name it
    std::uint16_t helpTopic; // shown by F1 once the item has been chosen
    Analysis run;
    std::span<const std::string_view> figureNames; // those of Result::figures, in their order
    FigureValuesOf values;
};

// Items 1 to 8 in order; entry i is item i + 1.
std::span<const AnalysisEntry> analyses();

} // namespace varnok::stats
