// The colour of every part of the screen, in one table: the widgets paint with these roles and the
// terminal's monochrome look reads them.
#pragma once

#include "screen.hpp"

#include <array>

namespace varnok::colours {

// Whatever colour the terminal had before the program started, and has again when it ends.
inline constexpr Attr terminal = 0x07;
// Every write of the program's own: the frame, the texts, the drawn table, the results.
inline constexpr Attr screen = 0x4E;        // yellow on red
inline constexpr Attr results = screen;     // the results area is written in the screen's colour
inline constexpr Attr field = 0x70;         // black on light grey: the four counts
inline constexpr Attr menuText = 0x0E;      // yellow on black
inline constexpr Attr menuFrame = 0x0A;     // light green on black
inline constexpr Attr menuHighlight = 0x6E; // yellow on brown

// The help window's eight parts: frame, text, title, highlighted cross-reference, other
// cross-references, special attributes 1 to 3.
inline constexpr std::array<Attr, 8> helpWindow{0x70, 0x0E, 0xCF, 0x4E, 0x0E, 0x70, 0x70, 0x70};
inline constexpr int helpFrame = 0;
inline constexpr int helpText = 1;
inline constexpr int helpTitle = 2;
inline constexpr int helpHighlight = 3;
inline constexpr int helpCrossReference = 4; // special attributes 1 to 3 are entries 5 to 7

} // namespace varnok::colours
