// Placing a pair of confidence limits in the limit columns, with a readable form for wide values.
#include "limits_layout.hpp"

#include "format.hpp"

#include <cstddef>

namespace varnok::stats {
namespace {

constexpr std::size_t widestFixedLimit = 10;
constexpr int mantissaDigits = 5;

int lastColumn(int column, const std::string& text) {
    return column + static_cast<int>(text.size()) - 1;
}

// The first five digits of a long fixed-point text, rounded on the sixth (ties away from zero, as
// formatFixed rounds), and the power of ten of the first digit.
std::string scientificFromFixed(const std::string& fixed) {
    bool negative = !fixed.empty() && fixed[0] == '-';
    std::string integerPart = fixed.substr(negative ? 1 : 0, fixed.find('.') - (negative ? 1 : 0));
    std::string digits;
    for (char ch : fixed) {
        if (ch >= '0' && ch <= '9') {
            digits.push_back(ch);
        }
    }
    int exponent = static_cast<int>(integerPart.size()) - 1;
    bool roundUp = digits.size() > mantissaDigits && digits[mantissaDigits] >= '5';
    digits.resize(mantissaDigits, '0');
    int i = mantissaDigits - 1;
    while (roundUp && i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i--)] = '0';
    }
    if (roundUp && i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
    } else if (roundUp) {
        digits = "10000";
        ++exponent;
    }
    std::string power = std::to_string(exponent);
    return (negative ? "-" : "") + digits.substr(0, 1) + "." + digits.substr(1) + "e+" +
           (power.size() < 2 ? "0" : "") + power;
}

} // namespace

std::vector<ResultLine> placeLimitTexts(int line, const std::string& lowerText,
                                        const std::string& upperText) {
    bool standardFits = lastColumn(lowerLimitColumn, lowerText) < upperLimitColumn - 1 &&
                        lastColumn(upperLimitColumn, upperText) <= lastResultColumn;
    int upperColumn =
        standardFits ? upperLimitColumn : lowerLimitColumn + static_cast<int>(lowerText.size()) + 1;
    return {{line, lowerLimitColumn, lowerText}, {line, upperColumn, upperText}};
}

std::string compactLimitText(double x) {
    std::string fixed = formatFixed(x, 0, 4);
    if (fixed.size() <= widestFixedLimit || fixed.find('.') == std::string::npos) {
        return fixed;
    }
    return scientificFromFixed(fixed);
}

std::vector<ResultLine> limitColumns(int line, double lower, double upper) {
    std::vector<ResultLine> lines =
        placeLimitTexts(line, formatFixed(lower, 5, 4), formatFixed(upper, 5, 4));
    if (lastColumn(lines[1].column, lines[1].text) <= lastResultColumn) {
        return lines;
    }
    return placeLimitTexts(line, compactLimitText(lower), compactLimitText(upper));
}

} // namespace varnok::stats
