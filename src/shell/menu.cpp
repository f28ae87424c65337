// The items of the calculations menu: the eight analyses, then "Return to table" and "Quit".
#include "menu.hpp"

#include "stats/analyses.hpp"

namespace varnok {
namespace {

std::array<MenuItem, 10> buildItems() {
    std::array<MenuItem, 10> items{};
    std::size_t i = 0;
    for (const stats::AnalysisEntry& entry : stats::analyses()) {
        items[i++] = {entry.number, entry.label, entry.helpTopic, entry.run};
    }
    items[i++] = {returnToTableItem, "Return to table", 2, nullptr};
    items[i++] = {quitItem, "Quit", std::nullopt, nullptr};
    return items;
}

} // namespace

const std::array<MenuItem, 10>& menuItems() {
    static const std::array<MenuItem, 10> items = buildItems();
    return items;
}

} // namespace varnok
