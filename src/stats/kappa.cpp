// Kappa, Ppos and Pneg: agreement of the test with the reference beyond chance.
#include "kappa.hpp"

#include "common.hpp"
#include "format.hpp"
#include "guard.hpp"

#include <array>
#include <cstdint>

namespace varnok::stats {

const char* kappaValues(const CountTable& table, std::span<FigureValue> out) {
    if (const char* refusal = columnTotalsRefusal(table)) {
        return refusal;
    }
    std::int64_t total = table.total();
    double observed = static_cast<double>(table.a + table.d) / static_cast<double>(total);
    // The margin products and total² reach 1.6e11: summed exactly in 64 bits, divided once.
    std::int64_t chanceProducts = static_cast<std::int64_t>(table.rowNeg()) * table.colNeg() +
                                  static_cast<std::int64_t>(table.rowPos()) * table.colPos();
    double expected = static_cast<double>(chanceProducts) / static_cast<double>(total * total);
    out[0] = FigureValue::of((observed - expected) / (1.0 - expected));
    // 2a / (2a + b + c) and 2d / (2d + b + c), written as the total less the other agreeing cell.
    out[1] = FigureValue::of(static_cast<double>(2 * table.a) /
                             static_cast<double>(total - table.d + table.a));
    out[2] = FigureValue::of(static_cast<double>(2 * table.d) /
                             static_cast<double>(total - table.a + table.d));
    return nullptr;
}

Result kappa(const CountTable& table) {
    std::array<FigureValue, kappaFigureNames.size()> v;
    if (const char* refusal = kappaValues(table, v)) {
        return refusedResult(refusal);
    }
    Result result;
    result.lines = {
        {1, 2, "Kappa : " + formatFixed(v[0].value, 8, 4)},
        {2, 2, "Ppos  : " + formatFixed(v[1].value, 8, 4)},
        {3, 2, "Pneg  : " + formatFixed(v[2].value, 8, 4)},
        {5, 5, "For more information on Kappa see Feinstein and Cicchetti"},
        {6, 5, "J Clin Epidemiol 1990;43:545-558"},
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        addFigure(result, kappaFigureNames[i], v[i], formatFixed(v[i].value, 0, 4));
    }
    return result;
}

} // namespace varnok::stats
