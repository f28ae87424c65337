// The check that both reference columns have cases, run first by every analysis but McNemar's.
#pragma once

#include "table.hpp"

#include <optional>

namespace varnok::stats {

inline constexpr const char* bothColumnsMessage =
    "You must have both positive and negative cases to perform this operation";

// bothColumnsMessage when colPos or colNeg is 0; null otherwise.
inline const char* columnTotalsRefusal(const CountTable& table) {
    return table.colPos() != 0 && table.colNeg() != 0 ? nullptr : bothColumnsMessage;
}

// The refusal (its message on line 4 at column 2) when colPos or colNeg is 0; nothing otherwise.
std::optional<Result> columnTotalsGuard(const CountTable& table);

} // namespace varnok::stats
