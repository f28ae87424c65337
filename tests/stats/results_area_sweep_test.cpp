// Every table, extreme or random, gives readable lines inside the results area from every analysis.
#include "stats/chi_square.hpp"
#include "stats/difference.hpp"
#include "stats/kappa.hpp"
#include "stats/odds_ratio.hpp"
#include "stats/sensitivity.hpp"

#include "result_testing.hpp"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace varnok::stats {
namespace {

using Analysis = Result (*)(const CountTable&);

struct NamedAnalysis {
    const char* name;
    Analysis run;
};

const NamedAnalysis analyses[] = {
    {"sensitivity", sensitivitySpecificity},
    {"chi-square", chiSquare},
    {"McNemar", mcNemar},
    {"odds ratio", oddsRatio},
    {"kappa", kappa},
    {"difference", differenceOfProportions},
};

// Printable, and no word of it is a floating-point failure ("nan", "inf", "infinity").
bool readable(const std::string& text) {
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        unsigned char ch = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        if (!std::isprint(ch)) {
            return false;
        }
        if (std::isalpha(ch)) {
            word.push_back(static_cast<char>(std::tolower(ch)));
            continue;
        }
        if (word == "nan" || word == "inf" || word == "infinity") {
            return false;
        }
        word.clear();
    }
    return true;
}

void expectSound(const NamedAnalysis& analysis, const CountTable& table) {
    Result result = analysis.run(table);
    ASSERT_FALSE(result.lines.empty()) << analysis.name << ", " << table;
    for (const auto& line : result.lines) {
        int last = line.column + static_cast<int>(line.text.size()) - 1;
        ASSERT_TRUE(line.line >= 1 && line.line <= 6 && line.column >= 1 && last <= 78)
            << analysis.name << ", " << table << ": " << testing::PrintToString(line);
        ASSERT_TRUE(readable(line.text)) << analysis.name << ", " << table << ": " << line.text;
        for (const auto& other : result.lines) {
            int otherLast = other.column + static_cast<int>(other.text.size()) - 1;
            bool overlaps = &other != &line && other.line == line.line && other.column <= last &&
                            line.column <= otherLast;
            ASSERT_FALSE(overlaps)
                << analysis.name << ", " << table << ": " << testing::PrintToString(line) << " and "
                << testing::PrintToString(other);
        }
    }
    for (const auto& figure : result.figures) {
        ASSERT_TRUE(!figure.value || std::isfinite(*figure.value))
            << analysis.name << ", " << table << ": " << figure.name;
        ASSERT_TRUE(readable(figure.text)) << analysis.name << ", " << table << ": " << figure.name;
    }
}

// Every table whose cells are each one of the extreme counts.
TEST(ResultsAreaSweep, ExtremeTables) {
    const std::int32_t counts[] = {0, 1, 2, 32767, 32768, 99998, 99999};
    for (auto a : counts) {
        for (auto b : counts) {
            for (auto c : counts) {
                for (auto d : counts) {
                    for (const auto& analysis : analyses) {
                        expectSound(analysis, {a, b, c, d});
                    }
                }
            }
        }
    }
}

// Random tables mixing small counts, zeros and counts up to 99999 in each cell.
TEST(ResultsAreaSweep, RandomTables) {
    std::mt19937 random(1986);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<std::int32_t> small(0, 20);
    std::uniform_int_distribution<std::int32_t> any(0, maxCount);
    auto count = [&] {
        switch (kind(random)) {
        case 0:
            return std::int32_t{0};
        case 1:
            return small(random);
        case 2:
            return maxCount - small(random);
        default:
            return any(random);
        }
    };
    for (int i = 0; i < 2500; ++i) {
        CountTable table{count(), count(), count(), count()};
        for (const auto& analysis : analyses) {
            expectSound(analysis, table);
        }
    }
}

} // namespace
} // namespace varnok::stats
