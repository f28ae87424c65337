// The colour of every part of the screen, in one table of roles: the widgets paint with these and
// the terminal's monochrome look reads them.
#pragma once

#include <array>
#include <cstdint>

namespace varnok {

// A PC colour byte: bits 0-3 foreground (bit 3 bright), bits 4-6 background, bit 7 blink.
using Attr = std::uint8_t;

namespace colours {

// Whatever colour the terminal had before the program started, and has again when it ends.
inline constexpr Attr terminal = 0x07;
// Every write of the program's own: the frame, the texts, the drawn table.
inline constexpr Attr screen = 0x4E; // yellow on red
// The results area is written in the screen's colour.
inline constexpr Attr results = screen;
inline constexpr Attr field = 0x70;         // black on light grey: the four counts
inline constexpr Attr menuText = 0x0E;      // yellow on black
inline constexpr Attr menuFrame = 0x0A;     // light green on black
inline constexpr Attr menuHighlight = 0x6E; // yellow on brown

// The help window's eight parts, in the order the help window settings keep them: frame, text,
// title, highlighted cross-reference, other cross-references, special attributes 1 to 3.
inline constexpr int helpFrame = 0;
inline constexpr int helpText = 1;
inline constexpr int helpTitle = 2;
inline constexpr int helpHighlight = 3;
inline constexpr int helpCrossReference = 4; // special attributes 1 to 3 are entries 5 to 7
inline constexpr std::array<Attr, 8> helpWindow{0x70, 0x0E, 0xCF, 0x4E, 0x0E, 0x70, 0x70, 0x70};

// How a role shows on a terminal without colour. Light backgrounds (the fields, the menu's bar,
// the help frame) turn to reverse video; dark ones (the screen itself, the help window's
// highlight) show plain; bright text on black or light shows bold, so that the fields stand out
// from the screen and the highlighted cross-reference from the help text around it.
struct Monochrome {
    bool reverse = false;
    bool bold = false;
};

constexpr Monochrome monochromeOf(Attr colour) {
    const int bg = (colour >> 4) & 0x07;
    const bool bright = (colour & 0x08) != 0;
    const bool light = bg == 3 || bg == 6 || bg == 7;
    return Monochrome{light, bright && (light || bg == 0)};
}

struct Role {
    const char* name;
    Attr colour;
};

// Every role, for the tests that check the monochrome look keeps them apart.
inline constexpr Role roles[] = {
    {"screen", screen},
    {"field", field},
    {"menu text", menuText},
    {"menu frame", menuFrame},
    {"menu highlight", menuHighlight},
    {"results", results},
    {"help frame", helpWindow[helpFrame]},
    {"help text", helpWindow[helpText]},
    {"help title", helpWindow[helpTitle]},
    {"help highlight", helpWindow[helpHighlight]},
    {"help cross-reference", helpWindow[helpCrossReference]},
};

} // namespace colours
} // namespace varnok
