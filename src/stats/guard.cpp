// The refusal of a table whose reference columns are not both filled.
#include "guard.hpp"

namespace varnok::stats {

std::optional<Result> columnTotalsGuard(const CountTable& table) {
    if (table.colPos() != 0 && table.colNeg() != 0) {
        return std::nullopt;
    }
    Result refusal;
    refusal.refused = true;
    refusal.message = bothColumnsMessage;
    refusal.lines.push_back({4, 2, bothColumnsMessage});
    return refusal;
}

} // namespace varnok::stats
