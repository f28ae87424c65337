// Mouse reports as the terminal sends them, turned into one press code per press.
#pragma once

#include "keys.hpp"

#include <optional>
#include <string_view>

namespace varnok {

// Turns single button reports into one code per press: the most buttons held together during it,
// reported when the last one comes up, at the cell where the first one went down.
class MousePresses {
public:
    // Whether a whole sequence is a mouse report: "\033[<" and "b;col;row" with M or m (the SGR
    // form), or "\033[M" and three bytes (the old X10 form).
    static bool isReport(std::string_view sequence);
    // Reads one report; the press it completes, or nothing (a button still held, a wheel turn,
    // motion, a report that does not read).
    std::optional<Event> report(std::string_view sequence);

    // button 0 left, 1 middle, 2 right; row and column from 1.
    std::optional<Event> button(int button, bool down, int row, int col);
    // Reports that only say "a button came up" (the old X10 form) release them all.
    std::optional<Event> releaseAll();

private:
    std::optional<Event> sgr(std::string_view fields, bool down);
    std::optional<Event> x10(std::string_view bytes);
    std::optional<Event> finish();

    unsigned held_ = 0;
    unsigned most_ = 0;
    int row_ = 0;
    int col_ = 0;
};

} // namespace varnok
