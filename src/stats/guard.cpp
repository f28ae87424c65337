// The refusal of a table whose reference columns are not both filled.
#include "guard.hpp"

#include "common.hpp"

namespace varnok::stats {

std::optional<Result> columnTotalsGuard(const CountTable& table) {
    if (const char* message = columnTotalsRefusal(table)) {
        return refusedResult(message);
    }
    return std::nullopt;
}

} // namespace varnok::stats
