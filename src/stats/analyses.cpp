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
#include <tuple>

namespace varnok::stats {
namespace {

constexpr std::array<AnalysisEntry, 8> entries = {{
    {1, "Sensitivity/Specificity", 3, sensitivitySpecificity, sensitivityFigureNames,
     sensitivityValues},
    {2, "Chi-square", 4, chiSquare, chiSquareFigureNames, chiSquareValues},
    {3, "Likelihood Ratio", 10, likelihoodRatios, likelihoodRatioFigureNames,
     likelihoodRatioValues},
    {4, "McNemar Test", 8, mcNemar, mcNemarFigureNames, mcNemarValues},
    {5, oddsRatioLabel, 9, oddsRatio, oddsRatioFigureNames, oddsRatioValues},
    {6, "T test for small samples", 5, tTest, tTestFigureNames, tTestValues},
    {7, "Kappa", 7, kappa, kappaFigureNames, kappaValues},
    {8, "Difference between probs", 6, differenceOfProportions, differenceFigureNames,
     differenceValues},
}};

constexpr std::size_t figureCount() {
    std::size_t count = 0;
    for (const AnalysisEntry& entry : entries) {
        count += entry.figureNames.size();
    }
    return count;
}
static_assert(figureCount() == screenFigureCount, "screenFigureCount is every analysis's figures");
static_assert(std::tuple_size_v<decltype(ScreenValues::refusals)> == entries.size());

constexpr std::array<FigureName, screenFigureCount> allFigureNames() {
    std::array<FigureName, screenFigureCount> names{};
    std::size_t i = 0;
    for (const AnalysisEntry& entry : entries) {
        for (std::string_view name : entry.figureNames) {
            names[i++] = {name, entry.number};
        }
    }
    return names;
}

constexpr std::array<FigureName, screenFigureCount> figureNames = allFigureNames();

} // namespace

std::span<const AnalysisEntry> analyses() { return entries; }

std::span<const FigureName> screenFigureNames() { return figureNames; }

void screenFigureValues(const CountTable& table, ScreenValues& out) {
    std::span<FigureValue> figures(out.figures);
    std::size_t i = 0;
    for (const AnalysisEntry& entry : entries) {
        const std::span<FigureValue> own = figures.subspan(i, entry.figureNames.size());
        const char* refusal = entry.values(table, own);
        out.refusals[static_cast<std::size_t>(entry.number - 1)] = refusal;
        if (refusal != nullptr) {
            for (FigureValue& figure : own) {
                figure = FigureValue::none(refusal);
            }
        }
        i += own.size();
    }
}

} // namespace varnok::stats
