// Kappa, Ppos and Pneg: agreement of the test with the reference beyond chance.
#include "kappa.hpp"

#include "format.hpp"
#include "guard.hpp"

#include <cstdint>

namespace varnok::stats {

Result kappa(const CountTable& table) {
    if (auto refusal = columnTotalsGuard(table)) {
        return *refusal;
    }
    std::int64_t total = table.total();
    double observed = static_cast<double>(table.a + table.d) / static_cast<double>(total);
    // The margin products and total² reach 1.6e11: summed exactly in 64 bits, divided once.
    std::int64_t chanceProducts = static_cast<std::int64_t>(table.rowNeg()) * table.colNeg() +
                                  static_cast<std::int64_t>(table.rowPos()) * table.colPos();
    double expected = static_cast<double>(chanceProducts) / static_cast<double>(total * total);
    double kappaValue = (observed - expected) / (1.0 - expected);
    // 2a / (2a + b + c) and 2d / (2d + b + c), written as the total less the other agreeing cell.
    double pPos = static_cast<double>(2 * table.a) / static_cast<double>(total - table.d + table.a);
    double pNeg = static_cast<double>(2 * table.d) / static_cast<double>(total - table.a + table.d);

    Result result;
    std::string kappaText = formatFixed(kappaValue, 8, 4);
    std::string pPosText = formatFixed(pPos, 8, 4);
    std::string pNegText = formatFixed(pNeg, 8, 4);
    result.lines = {
        {1, 2, "Kappa : " + kappaText},
        {2, 2, "Ppos  : " + pPosText},
        {3, 2, "Pneg  : " + pNegText},
        {5, 5, "For more information on Kappa see Feinstein and Cicchetti"},
        {6, 5, "J Clin Epidemiol 1990;43:545-558"},
    };
    result.figures = {
        {"kappa", kappaValue, formatFixed(kappaValue, 0, 4)},
        {"pPos", pPos, formatFixed(pPos, 0, 4)},
        {"pNeg", pNeg, formatFixed(pNeg, 0, 4)},
    };
    return result;
}

} // namespace varnok::stats
