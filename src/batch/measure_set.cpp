// The three kinds of measure set and the names of their columns.
#include "measure_set.hpp"

#include "stats/figures.hpp"

#include <array>
#include <cmath>
#include <unordered_map>

namespace varnok::batch {
namespace {

// Tables that every analysis and measure accepts, to learn the columns from.
constexpr stats::CountTable sampleTables[] = {{12, 5, 3, 20}, {45, 15, 5, 135}};

void setNumber(MeasureValues& values, std::size_t column, std::optional<double> number,
               const std::string& reason) {
    if (number && std::isfinite(*number)) {
        values.numbers[column] = *number == 0.0 ? 0.0 : *number; // no "-0" in a record
    } else {
        values.numbers[column] = std::nullopt;
        // The screen pads some texts ("p < 0.0001 "); a note has no use for the blanks.
        std::size_t first = reason.find_first_not_of(' ');
        std::size_t last = reason.find_last_not_of(' ');
        values.notes.emplace_back(column, first == std::string::npos
                                              ? std::string("not defined")
                                              : reason.substr(first, last - first + 1));
    }
}

// The screen's figures through the statistics' numbers path: no text is formed for them, and only
// an undefined figure's reason is copied, into the record's notes.
class ScreenSet : public MeasureSet {
public:
    ScreenSet() {
        for (const stats::FigureName& figure : stats::screenFigureNames()) {
            columns_.push_back(columnName(std::string(figure.name)));
        }
    }
    const std::vector<std::string>& columns() const override { return columns_; }
    void fill(const stats::CountTable& table, MeasureValues& values) const override {
        thread_local stats::ScreenValues screen;
        stats::screenFigureValues(table, screen);
        for (std::size_t i = 0; i < screen.figures.size(); ++i) {
            const stats::FigureValue& figure = screen.figures[i];
            if (figure.defined() && std::isfinite(figure.value)) {
                values.numbers[i] = figure.value == 0.0 ? 0.0 : figure.value; // no "-0"
            } else {
                setNumber(values, i, std::nullopt, figure.undefined ? figure.undefined : "");
            }
        }
    }

private:
    std::vector<std::string> columns_;
};

class FullSet : public MeasureSet {
public:
    explicit FullSet(const stats::MeasureOptions& options) : options_(options) {
        std::unordered_map<std::string, bool> hasLimits;
        std::vector<std::string> order;
        for (const stats::CountTable& table : sampleTables) {
            for (const stats::Measure& measure : stats::fullReport(table, options_).measures) {
                auto [at, added] = hasLimits.emplace(measure.name, false);
                if (added) {
                    order.push_back(measure.name);
                }
                at->second = at->second || measure.lower || measure.upper;
            }
        }
        for (const std::string& name : order) {
            Columns& columns = index_[name];
            columns.estimate = columns_.size();
            columns_.push_back(name);
            if (hasLimits[name]) {
                columns.lower = columns_.size();
                columns_.push_back(name + "_lower");
                columns.upper = columns_.size();
                columns_.push_back(name + "_upper");
            }
        }
    }
    const std::vector<std::string>& columns() const override { return columns_; }
    void fill(const stats::CountTable& table, MeasureValues& values) const override {
        for (const stats::Measure& measure : stats::fullReport(table, options_).measures) {
            auto found = index_.find(measure.name);
            if (found == index_.end()) {
                continue;
            }
            const Columns& columns = found->second;
            setNumber(values, columns.estimate, measure.estimate, measure.note);
            if (columns.lower && measure.estimate) {
                setNumber(values, *columns.lower, measure.lower, measure.note);
                setNumber(values, *columns.upper, measure.upper, measure.note);
            }
            // A figure that has a value may still carry a note (a zero-cell rule applied, an
            // estimate outside the screen's limits): the record says it too.
            if (measure.estimate && std::isfinite(*measure.estimate) && !measure.note.empty()) {
                values.notes.emplace_back(columns.estimate, measure.note);
            }
        }
    }

private:
    struct Columns {
        std::size_t estimate = 0;
        std::optional<std::size_t> lower;
        std::optional<std::size_t> upper;
    };
    stats::MeasureOptions options_;
    std::vector<std::string> columns_;
    std::unordered_map<std::string, Columns> index_;
};

// Columns picked by name from the full report and the screen's figures.
class NamedSet : public MeasureSet {
public:
    explicit NamedSet(const stats::MeasureOptions& options)
        : sources_{std::make_unique<FullSet>(options), std::make_unique<ScreenSet>()} {}

    // Adds the columns of one name; false when neither source has it.
    bool add(const std::string& name) {
        for (std::size_t source = 0; source < sources_.size(); ++source) {
            const std::vector<std::string>& names = sources_[source]->columns();
            bool found = false;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name || names[i] == name + "_lower" ||
                    names[i] == name + "_upper") {
                    picked_.push_back({source, i});
                    columns_.push_back(names[i]);
                    used_[source] = true;
                    found = true;
                }
            }
            if (found) {
                return true;
            }
        }
        return false;
    }
    const std::vector<std::string>& columns() const override { return columns_; }
    void fill(const stats::CountTable& table, MeasureValues& values) const override {
        thread_local std::array<MeasureValues, 2> computed;
        for (std::size_t source = 0; source < sources_.size(); ++source) {
            if (used_[source]) {
                computed[source].reset(sources_[source]->columns().size());
                sources_[source]->fill(table, computed[source]);
            }
        }
        for (std::size_t i = 0; i < picked_.size(); ++i) {
            const MeasureValues& from = computed[picked_[i].source];
            values.numbers[i] = from.numbers[picked_[i].column];
            for (const auto& [column, reason] : from.notes) {
                if (column == picked_[i].column) {
                    values.notes.emplace_back(i, reason);
                }
            }
        }
    }

private:
    struct Pick {
        std::size_t source;
        std::size_t column;
    };
    std::array<std::unique_ptr<MeasureSet>, 2> sources_;
    std::array<bool, 2> used_{};
    std::vector<Pick> picked_;
    std::vector<std::string> columns_;
};

} // namespace

std::string columnName(const std::string& figureName) {
    std::string out;
    for (char ch : figureName) {
        if (ch >= 'A' && ch <= 'Z') {
            out += '_';
            out += static_cast<char>(ch - 'A' + 'a');
        } else {
            out += ch == '.' ? '_' : ch;
        }
    }
    return out;
}

std::unique_ptr<MeasureSet> screenMeasures() { return std::make_unique<ScreenSet>(); }

std::unique_ptr<MeasureSet> fullMeasures(const stats::MeasureOptions& options) {
    return std::make_unique<FullSet>(options);
}

std::unique_ptr<MeasureSet>
measuresNamed(const std::string& choice, const stats::MeasureOptions& options, std::string& error) {
    if (choice == "screen") {
        return screenMeasures();
    }
    if (choice == "full") {
        return fullMeasures(options);
    }
    auto named = std::make_unique<NamedSet>(options);
    std::size_t start = 0;
    while (start <= choice.size()) {
        std::size_t comma = choice.find(',', start);
        std::size_t end = comma == std::string::npos ? choice.size() : comma;
        std::string name = choice.substr(start, end - start);
        if (!named->add(name)) {
            error = "--measures: \"" + name +
                    "\" is not a measure: give screen, full, or names such as "
                    "sensitivity,specificity,lr_positive";
            return nullptr;
        }
        start = end + 1;
    }
    return named;
}

} // namespace varnok::batch
