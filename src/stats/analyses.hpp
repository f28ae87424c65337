// The eight analyses in menu order: the one list that the menu, the command line, the reports and
// the tests read.
#pragma once

#include "table.hpp"

#include <cstdint>
#include <span>

namespace varnok::stats {

using Analysis = Result (*)(const CountTable&);

struct AnalysisEntry {
    int number;              // the menu item, 1 to 8
    const char* label;       // as the menu and the reports name it
    std::uint16_t helpTopic; // shown by F1 once the item has been chosen
    Analysis run;
};

// Items 1 to 8 in order; entry i is item i + 1.
std::span<const AnalysisEntry> analyses();

} // namespace varnok::stats
