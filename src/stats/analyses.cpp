// The analyses of the calculations menu, their labels and help topics.
#include "analyses.hpp"

#include "chi_square.hpp"
#include "difference.hpp"
#include "kappa.hpp"
#include "likelihood_ratio.hpp"
#include "odds_ratio.hpp"
#include "sensitivity.hpp"
#include "t_test.hpp"
#include "wording.hpp"

#include <array>

namespace varnok::stats {
namespace {

constexpr std::array<AnalysisEntry, 8> entries = {{
    {1, "Sensitivity/Specificity", 3, sensitivitySpecificity},
    {2, "Chi-square", 4, chiSquare},
    {3, "Likelihood Ratio", 10, likelihoodRatios},
    {4, "McNemar Test", 8, mcNemar},
    {5, oddsRatioLabel, 9, oddsRatio},
    {6, "T test for small samples", 5, tTest},
    {7, "Kappa", 7, kappa},
    {8, "Difference between probs", 6, differenceOfProportions},
}};

} // namespace

std::span<const AnalysisEntry> analyses() { return entries; }

} // namespace varnok::stats
