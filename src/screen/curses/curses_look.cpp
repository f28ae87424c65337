// Colour bytes as the terminal can show them.
#include "curses_detail.hpp"
#include "screen/colours.hpp"

namespace varnok {
namespace {

// PC colours count blue as 1 and red as 4, terminals the other way round.
int terminalColour(int pc) { return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

} // namespace

void Palette::start() {
    mode_ = Mode::Mono;
    if (has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > 1) {
        mode_ = COLORS >= 16 ? Mode::Sixteen : Mode::Eight;
        maxPairs_ = COLOR_PAIRS;
        // Pair 0 stays the terminal's default colours, for whatever lies beyond the 80x25 screen;
        // the screen itself always names its colours.
        use_default_colors();
    }
}

// Pairs are made on first use: the program shows a handful of the 128 combinations, and
// terminals with 64 pairs (the Linux console) could not hold them all.
short Palette::pairFor(int fg, int bg) {
    short& pair = pairs_[static_cast<std::size_t>(bg * 16 + fg)];
    if (pair == 0 && nextPair_ < maxPairs_) {
        if (init_pair(static_cast<short>(nextPair_), static_cast<short>(fg),
                      static_cast<short>(bg)) == OK) {
            pair = static_cast<short>(nextPair_++);
        }
    }
    return pair;
}

void Palette::look(Attr attr, attr_t& attrs, short& pair) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool bright = (fg & 8) != 0;
    attrs = (attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (mode_) {
    case Mode::Sixteen:
        pair = pairFor(terminalColour(fg & 7) | (fg & 8), terminalColour(bg));
        break;
    case Mode::Eight:
        pair = pairFor(terminalColour(fg & 7), terminalColour(bg));
        attrs |= bright ? A_BOLD : A_NORMAL;
        break;
    case Mode::Mono: {
        const colours::Monochrome mono = colours::monochromeOf(attr);
        attrs |= mono.reverse ? A_REVERSE : A_NORMAL;
        attrs |= mono.bold ? A_BOLD : A_NORMAL;
        break;
    }
    }
}

} // namespace varnok
