// The refusals and figures that every analysis builds the same way.
#include "common.hpp"

#include <utility>

namespace varnok::stats {

Result refusedResult(const char* message) { return refusedResult(message, {{4, 2, message}}); }

Result refusedResult(const char* message, std::initializer_list<ResultLine> lines) {
    Result result;
    result.refused = true;
    result.message = message;
    result.lines = lines;
    return result;
}

void addFigure(Result& result, std::string_view name, const FigureValue& value, std::string text) {
    std::optional<double> number;
    if (value.defined()) {
        number = value.value;
    }
    result.figures.push_back({std::string(name), number, std::move(text)});
}

} // namespace varnok::stats
