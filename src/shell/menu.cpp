// The items of the calculations menu, their help topics and their analyses.
#include "menu.hpp"

#include "stats/chi_square.hpp"
#include "stats/difference.hpp"
#include "stats/kappa.hpp"
#include "stats/likelihood_ratio.hpp"
#include "stats/odds_ratio.hpp"
#include "stats/sensitivity.hpp"
#include "stats/t_test.hpp"

namespace varnok {
namespace {

constexpr std::array<MenuItem, 10> items = {{
    {1, "Sensitivity/Specificity", 3, stats::sensitivitySpecificity},
    {2, "Chi-square", 4, stats::chiSquare},
    {3, "Likelihood Ratio", 10, stats::likelihoodRatios},
    {4, "McNemar Test", 8, stats::mcNemar},
    {5, "Odd's Ratio", 9, stats::oddsRatio},
    {6, "T test for small samples", 5, stats::tTest},
    {7, "Kappa", 7, stats::kappa},
    {8, "Difference between probs", 6, stats::differenceOfProportions},
    {9, "Return to table", 2, nullptr},
    {10, "Quit", std::nullopt, nullptr},
}};

} // namespace

const std::array<MenuItem, 10>& menuItems() { return items; }

} // namespace varnok
