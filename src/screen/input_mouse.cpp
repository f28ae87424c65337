// Mouse reports in both forms terminals send them, and the presses they add up to.
#include "input_mouse.hpp"

#include <algorithm>
#include <bit>

namespace varnok {
namespace {

constexpr unsigned leftBit = 1;
constexpr unsigned middleBit = 2;
constexpr unsigned rightBit = 4;

// Wheel turns (64) and motion (32) are not presses.
constexpr int wheelOrMotion = 64 | 32;

KeyCode codeOfButtons(unsigned buttons) {
    switch (buttons) {
    case leftBit:
        return key::MouseLeft;
    case rightBit:
        return key::MouseRight;
    case leftBit | rightBit:
        return key::MouseBoth;
    case middleBit:
        return key::MouseMiddle;
    case leftBit | middleBit:
        return key::MouseLeftMiddle;
    case rightBit | middleBit:
        return key::MouseRightMiddle;
    default:
        return key::MouseAll;
    }
}

constexpr std::string_view sgrStart = "\033[<";
constexpr std::string_view x10Start = "\033[M";

} // namespace

bool MousePresses::isReport(std::string_view sequence) {
    if (sequence.substr(0, sgrStart.size()) == sgrStart) {
        return sequence.back() == 'M' || sequence.back() == 'm';
    }
    return sequence.size() == x10Start.size() + 3 &&
           sequence.substr(0, x10Start.size()) == x10Start;
}

std::optional<Event> MousePresses::report(std::string_view sequence) {
    if (!isReport(sequence)) {
        return std::nullopt;
    }
    if (sequence.substr(0, sgrStart.size()) == sgrStart) {
        std::string_view fields = sequence.substr(sgrStart.size());
        return sgr(fields.substr(0, fields.size() - 1), sequence.back() == 'M');
    }
    return x10(sequence.substr(x10Start.size()));
}

// "button;column;row", M for a press and m for a release.
std::optional<Event> MousePresses::sgr(std::string_view fields, bool down) {
    int values[3] = {0, 0, 0};
    int field = 0;
    for (char ch : fields) {
        if (ch >= '0' && ch <= '9') {
            values[field] = std::min(values[field] * 10 + (ch - '0'), 100000);
        } else if (ch == ';' && field < 2) {
            ++field;
        } else {
            return std::nullopt;
        }
    }
    if (field != 2) {
        return std::nullopt;
    }
    int buttons = values[0];
    // Shift, Alt and Ctrl (4, 8, 16) do not matter.
    if ((buttons & wheelOrMotion) != 0 || (buttons & 3) == 3) {
        return std::nullopt;
    }
    return button(buttons & 3, down, values[2], values[1]);
}

// Three bytes, each 32 above the button, the column and the row; button 3 means released.
std::optional<Event> MousePresses::x10(std::string_view bytes) {
    int values[3];
    for (int i = 0; i < 3; ++i) {
        values[i] = static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) - 32;
    }
    int buttons = values[0];
    if ((buttons & wheelOrMotion) != 0) {
        return std::nullopt;
    }
    if ((buttons & 3) == 3) {
        return releaseAll();
    }
    return button(buttons & 3, true, values[2], values[1]);
}

std::optional<Event> MousePresses::button(int button, bool down, int row, int col) {
    unsigned bit = button == 0 ? leftBit : button == 1 ? middleBit : rightBit;
    if (!down) {
        held_ &= ~bit;
        return held_ == 0 ? finish() : std::nullopt;
    }
    if (held_ == 0 && most_ == 0) {
        row_ = row;
        col_ = col;
    }
    held_ |= bit;
    if (std::popcount(held_) > std::popcount(most_)) {
        most_ = held_;
    }
    return std::nullopt;
}

std::optional<Event> MousePresses::releaseAll() {
    held_ = 0;
    return finish();
}

std::optional<Event> MousePresses::finish() {
    if (most_ == 0) {
        return std::nullopt;
    }
    Event press{codeOfButtons(most_), row_, col_};
    most_ = 0;
    return press;
}

} // namespace varnok
