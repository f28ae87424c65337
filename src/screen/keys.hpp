// Key codes: 16-bit words, the keyboard scan code in the high byte and the character in the low
// byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok {

using KeyCode = std::uint16_t;

namespace key {
// Keys that carry a character: widgets read the low byte for these.
inline constexpr KeyCode Esc = 0x011B;
inline constexpr KeyCode Enter = 0x1C0D;
inline constexpr KeyCode CtrlEnter = 0x1C0A;
inline constexpr KeyCode Tab = 0x0F09;
inline constexpr KeyCode Backspace = 0x0E08;
inline constexpr KeyCode CtrlBackspace = 0x0E7F;

// Extended keys: the low byte is 0 and the scan code tells them apart.
inline constexpr KeyCode CtrlBreak = 0x0000;
inline constexpr KeyCode ShiftTab = 0x0F00;
inline constexpr KeyCode F1 = 0x3B00;
inline constexpr KeyCode F2 = 0x3C00;
inline constexpr KeyCode AltF1 = 0x6800;
inline constexpr KeyCode Home = 0x4700;
inline constexpr KeyCode Up = 0x4800;
inline constexpr KeyCode PgUp = 0x4900;
inline constexpr KeyCode Left = 0x4B00;
inline constexpr KeyCode Right = 0x4D00;
inline constexpr KeyCode End = 0x4F00;
inline constexpr KeyCode Down = 0x5000;
inline constexpr KeyCode PgDn = 0x5100;
inline constexpr KeyCode Ins = 0x5200;
inline constexpr KeyCode Del = 0x5300;
inline constexpr KeyCode CtrlLeft = 0x7300;
inline constexpr KeyCode CtrlRight = 0x7400;
inline constexpr KeyCode CtrlEnd = 0x7500;
inline constexpr KeyCode CtrlPgDn = 0x7600;
inline constexpr KeyCode CtrlHome = 0x7700;
inline constexpr KeyCode CtrlPgUp = 0x8400;

// Mouse presses: one code per combination of buttons held together.
inline constexpr KeyCode MouseLeft = 0xEF00;
inline constexpr KeyCode MouseRight = 0xEE00;
inline constexpr KeyCode MouseBoth = 0xED00;
inline constexpr KeyCode MouseMiddle = 0xEC00;
inline constexpr KeyCode MouseLeftMiddle = 0xEB00;
inline constexpr KeyCode MouseRightMiddle = 0xEA00;
inline constexpr KeyCode MouseAll = 0xE900;

// Nothing was read.
inline constexpr KeyCode None = 0xFFFF;
// Not a key of the keyboard: F1 or both mouse buttons, as HelpKeys passes them on.
inline constexpr KeyCode HelpRequest = 0xFE00;

// Ctrl and a letter, 'A' to 'Z': the PC code with its scan code and control character.
KeyCode ctrl(char letter);
// A printable character typed on its own.
constexpr KeyCode character(char c) { return static_cast<KeyCode>(static_cast<unsigned char>(c)); }
} // namespace key

inline constexpr std::uint8_t charOf(KeyCode code) {
    return static_cast<std::uint8_t>(code & 0xFF);
}
inline constexpr std::uint8_t scanOf(KeyCode code) { return static_cast<std::uint8_t>(code >> 8); }

// One key press or one mouse press. A mouse press carries its screen position (row, column from 1).
struct Event {
    KeyCode code = key::None;
    int row = 0;
    int col = 0;

    bool isMouse() const {
        return charOf(code) == 0 && code >= key::MouseAll && code <= key::MouseLeft;
    }
    bool operator==(const Event&) const = default;
};

// The names that test scripts and the curses key table use ("Tab", "Ctrl-J", "F1", "1").
// Mouse presses are written "MouseLeft@9,16" (row, column).
std::optional<Event> eventFromName(std::string_view name);
std::string nameOf(const Event& event);

} // namespace varnok
