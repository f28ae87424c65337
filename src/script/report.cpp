// Writing results for scripts: the same lines as the screen, or JSON with stable field names.
#include "report.hpp"

#include "stats/analyses.hpp"

#include <cmath>
#include <cstdio>

namespace varnok {
namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (ch < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
                out += escaped;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    return out + "\"";
}

// Full precision that reads back to the same double; null where there is no finite value.
std::string jsonNumber(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) {
        return "null";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *value == 0.0 ? 0.0 : *value);
    return text;
}

const stats::AnalysisEntry& itemNumbered(int number) {
    return stats::analyses()[static_cast<std::size_t>(number - 1)];
}

} // namespace

std::vector<std::string> resultRows(const stats::Result& result) {
    // The area as the lines leave it: each write covers its own characters, a later one wins.
    std::vector<std::string> rows(stats::resultLines, std::string(stats::resultColumns, ' '));
    for (const auto& line : result.lines) {
        std::string& row = rows[static_cast<std::size_t>(line.line - 1)];
        row.replace(static_cast<std::size_t>(line.column - 1), line.text.size(), line.text);
    }
    for (auto& row : rows) {
        row.resize(stats::resultColumns);
        row.erase(row.find_last_not_of(' ') + 1);
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    std::size_t first = 0;
    while (first < rows.size() && rows[first].empty()) {
        ++first;
    }
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first));
    return rows;
}

std::string textReport(const stats::CountTable& table, const std::vector<int>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const stats::AnalysisEntry& item = itemNumbered(items[i]);
        if (i > 0) {
            out += '\n';
        }
        out += item.label;
        out += '\n';
        for (const auto& row : resultRows(item.run(table))) {
            out += row + '\n';
        }
    }
    return out;
}

std::string jsonReport(const stats::CountTable& table, const std::vector<int>& items) {
    std::string out = "{\n  \"counts\": {\"a\": " + std::to_string(table.a) +
                      ", \"b\": " + std::to_string(table.b) +
                      ", \"c\": " + std::to_string(table.c) +
                      ", \"d\": " + std::to_string(table.d) + "},\n  \"analyses\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const stats::AnalysisEntry& item = itemNumbered(items[i]);
        stats::Result result = item.run(table);
        out += i > 0 ? ",\n" : "\n";
        out += "    {\n      \"item\": " + std::to_string(item.number) +
               ",\n      \"name\": " + jsonString(item.label) +
               ",\n      \"refused\": " + (result.refused ? "true" : "false");
        if (!result.message.empty()) {
            out += ",\n      \"message\": " + jsonString(result.message);
        }
        out += ",\n      \"figures\": {";
        for (std::size_t f = 0; f < result.figures.size(); ++f) {
            const stats::Figure& figure = result.figures[f];
            out += f > 0 ? ",\n" : "\n";
            out += "        " + jsonString(figure.name) +
                   ": {\"text\": " + jsonString(figure.text) +
                   ", \"value\": " + jsonNumber(figure.value) + "}";
        }
        out += result.figures.empty() ? "}" : "\n      }";
        out += ",\n      \"lines\": [";
        std::vector<std::string> rows = resultRows(result);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out += (r > 0 ? ", " : "") + jsonString(rows[r]);
        }
        out += "]\n    }";
    }
    out += items.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

} // namespace varnok
