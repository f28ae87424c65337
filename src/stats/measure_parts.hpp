// What the full report's measures are built from: a measure named and not yet filled in, the note
// of a table without both reference columns, and a screen analysis's figures read as numbers.
#pragma once

#include "analyses.hpp"
#include "measures.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnok::stats {

inline constexpr const char* bothColumnsNote =
    "needs reference-positive and reference-negative cases";

// A measure with its name, label and method, and no figures yet.
inline Measure namedMeasure(const char* name, const char* label, std::string method) {
    Measure m;
    m.name = name;
    m.label = label;
    m.method = std::move(method);
    return m;
}

// One screen analysis's figures for the table, by name: the numbers its lines are formed from,
// without forming the lines. Nothing for a figure the table leaves undefined, or when the analysis
// refuses the table.
template <std::size_t N> class ScreenFigures {
public:
    ScreenFigures(FigureValuesOf values, const std::array<std::string_view, N>& names,
                  const CountTable& table)
        : names_(names), refused_(values(table, values_) != nullptr) {}

    std::optional<double> operator[](std::string_view name) const {
        for (std::size_t i = 0; i < N && !refused_; ++i) {
            if (names_[i] == name) {
                return values_[i].defined() ? std::optional<double>(values_[i].value)
                                            : std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    const std::array<std::string_view, N>& names_;
    std::array<FigureValue, N> values_{};
    bool refused_;
};

} // namespace varnok::stats
