// The "More measures" window: every measure of the full report for the table on the screen, a
// field for the pre-test probability that updates the post-test figures as it is typed, and pages.
#pragma once

#include "screen/keys.hpp"
#include "screen/layer.hpp"
#include "screen/outcome.hpp"
#include "screen/screen.hpp"
#include "screen/window.hpp"
#include "stats/measures.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnok {

// Where the window stands: the whole screen but its last row, so that nothing of the table's
// screen shows through while it is open; closing it gives every cell back.
inline constexpr Rect measuresWindowRect{1, 1, 24, 80};
inline constexpr std::uint16_t measuresHelpTopic = 14;

// One row of the measures list as the window shows it: the measure, its estimate and limits in
// four decimals (or in powers of ten when they would not fit), and the start of its method, or of
// why it is undefined. The highlighted row's method and note are written in full below the list.
std::string measureRowText(const stats::Measure& measure);

// The pre-test probability as typed in the window's field: digits and a point only, as the field
// takes them, then read as every pre-test probability is (strictly between 0 and 1), or nothing.
std::optional<double> pretestFromField(const std::string& text);

class MeasuresWindow {
public:
    using Report =
        std::function<stats::MeasureReport(const stats::CountTable&, const stats::MeasureOptions&)>;

    explicit MeasuresWindow(const stats::CountTable& table, Report report = stats::fullReport);

    // Esc and the right button close the window (Dismissed). Up and Down move the highlight over
    // the measures, PgUp and PgDn a page, Home and End to the first and the last; a click on a
    // row highlights it, on the keys line turns the page. The field's keys and these are Handled;
    // every other key is Ignored.
    Outcome handleKey(const Event& event);
    void draw(Screen& screen) const;

    std::uint16_t helpTopic() const { return measuresHelpTopic; }
    int page() const { return selected_ / rowsPerPage; }
    int selected() const { return selected_; }
    int pageCount() const;
    const std::string& pretestText() const { return pretestText_; }
    const stats::MeasureReport& report() const { return report_; }

    static constexpr int rowsPerPage = 16;
    static constexpr int pretestFieldWidth = 10;

private:
    void recompute();
    bool editField(const Event& event);
    void select(int index);
    bool click(const Event& event);

    stats::CountTable table_;
    Report makeReport_;
    stats::MeasureReport report_;
    std::string pretestText_;
    int selected_ = 0;
};

// The window on the shell's stack: it keeps what it covers from the moment it opens and gives it
// back when it goes, so the screen under it returns exactly. Esc closes it; F1 asks for its help.
class MeasuresLayer : public Layer {
public:
    MeasuresLayer(Screen& screen, const stats::CountTable& table,
                  MeasuresWindow::Report report = stats::fullReport)
        : window_(screen, measuresWindowRect), measures_(table, std::move(report)) {}

    Kind kind() const override { return Kind::Measures; }
    void draw(Screen& screen) override { measures_.draw(screen); }
    Outcome handleKey(const Event& event) override;
    std::optional<std::uint16_t> helpTopic() const override { return measures_.helpTopic(); }

    const MeasuresWindow& measures() const { return measures_; }

private:
    Window window_;
    MeasuresWindow measures_;
};

} // namespace varnok
