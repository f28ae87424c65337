// The items of the calculations menu, their help topics and their analyses.
#include "menu.hpp"

#include "stats/chi_square.hpp"
#include "stats/likelihood_ratio.hpp"
#include "stats/sensitivity.hpp"

namespace varnok {
namespace {

// Until the analyses are wired in, every item refuses an empty column and shows nothing else.
stats::Result guardOnly(const stats::CountTable& table) {
    stats::Result result;
    if (table.colPos() == 0 || table.colNeg() == 0) {
        result.refused = true;
        result.message = "You must have both positive and negative cases to perform this operation";
        result.lines.push_back({22, 3, result.message});
    }
    return result;
}

constexpr std::array<MenuItem, 10> items = {{
    {1, "Sensitivity/Specificity", 3, stats::sensitivitySpecificity},
    {2, "Chi-square", 4, stats::chiSquare},
    {3, "Likelihood Ratio", 10, stats::likelihoodRatios},
    {4, "McNemar Test", 8, stats::mcNemar},
    {5, "Odd's Ratio", 9, guardOnly},
    {6, "T test for small samples", 5, guardOnly},
    {7, "Kappa", 7, guardOnly},
    {8, "Difference between probs", 6, guardOnly},
    {9, "Return to table", 2, nullptr},
    {10, "Quit", std::nullopt, nullptr},
}};

} // namespace

const std::array<MenuItem, 10>& menuItems() { return items; }

} // namespace varnok
