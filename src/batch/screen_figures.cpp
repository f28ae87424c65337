// The screen's figures of one table: the one place that decides how they are computed.
#include "measure_set.hpp"

#include "stats/chi_square.hpp"
#include "stats/difference.hpp"
#include "stats/kappa.hpp"
#include "stats/likelihood_ratio.hpp"
#include "stats/odds_ratio.hpp"
#include "stats/sensitivity.hpp"
#include "stats/t_test.hpp"

#include <array>

namespace varnok::batch {
namespace {

using Analysis = stats::Result (*)(const stats::CountTable&);

// The analyses in the calculations menu's order, so that the columns read as the menu does.
constexpr std::array<Analysis, 8> analyses = {stats::sensitivitySpecificity,
                                              stats::chiSquare,
                                              stats::likelihoodRatios,
                                              stats::mcNemar,
                                              stats::oddsRatio,
                                              stats::tTest,
                                              stats::kappa,
                                              stats::differenceOfProportions};

// The names of each analysis's figures, from a table that every analysis accepts: a refused
// analysis gives none, and its columns must still be there, empty, with its message.
const std::array<std::vector<std::string>, 8>& figureNames() {
    static const std::array<std::vector<std::string>, 8> names = [] {
        std::array<std::vector<std::string>, 8> out;
        const stats::CountTable accepted{12, 5, 3, 20};
        for (std::size_t i = 0; i < analyses.size(); ++i) {
            for (const stats::Figure& figure : analyses[i](accepted).figures) {
                out[i].push_back(figure.name);
            }
        }
        return out;
    }();
    return names;
}

} // namespace

void appendScreenFigures(const stats::CountTable& table, std::vector<stats::Figure>& figures) {
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        stats::Result result = analyses[i](table);
        if (result.refused) {
            for (const std::string& name : figureNames()[i]) {
                figures.push_back(stats::Figure{name, std::nullopt, result.message});
            }
            continue;
        }
        for (stats::Figure& figure : result.figures) {
            figures.push_back(std::move(figure));
        }
    }
}

} // namespace varnok::batch
