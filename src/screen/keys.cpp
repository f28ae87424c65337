// Names of key codes, shared by test scripts and the terminal's key table.
#include "keys.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace varnok {
namespace {

// Scan codes of the letters A to Z on the PC keyboard.
constexpr std::array<std::uint8_t, 26> letterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

struct NamedKey {
    const char* name;
    KeyCode code;
};

constexpr NamedKey namedKeys[] = {
    {"Esc", key::Esc},
    {"Enter", key::Enter},
    {"Ctrl-Enter", key::CtrlEnter},
    {"Tab", key::Tab},
    {"Shift-Tab", key::ShiftTab},
    {"Backspace", key::Backspace},
    {"Ctrl-Backspace", key::CtrlBackspace},
    {"Ctrl-Break", key::CtrlBreak},
    {"F1", key::F1},
    {"F2", key::F2},
    {"Alt-F1", key::AltF1},
    {"Home", key::Home},
    {"End", key::End},
    {"Up", key::Up},
    {"Down", key::Down},
    {"Left", key::Left},
    {"Right", key::Right},
    {"PgUp", key::PgUp},
    {"PgDn", key::PgDn},
    {"Ins", key::Ins},
    {"Del", key::Del},
    {"Ctrl-Left", key::CtrlLeft},
    {"Ctrl-Right", key::CtrlRight},
    {"Ctrl-End", key::CtrlEnd},
    {"Ctrl-Home", key::CtrlHome},
    {"Ctrl-PgUp", key::CtrlPgUp},
    {"Ctrl-PgDn", key::CtrlPgDn},
    {"Space", key::character(' ')},
    {"MouseLeft", key::MouseLeft},
    {"MouseRight", key::MouseRight},
    {"MouseBoth", key::MouseBoth},
    {"MouseMiddle", key::MouseMiddle},
    {"MouseLeftMiddle", key::MouseLeftMiddle},
    {"MouseRightMiddle", key::MouseRightMiddle},
    {"MouseAll", key::MouseAll},
    {"None", key::None},
    {"HelpRequest", key::HelpRequest},
};

bool parseInt(std::string_view text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc{} && end == text.data() + text.size();
}

} // namespace

KeyCode key::ctrl(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    int i = letter - 'A';
    return static_cast<KeyCode>((letterScan[static_cast<std::size_t>(i)] << 8) | (i + 1));
}

std::optional<Event> eventFromName(std::string_view name) {
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) >= 0x20) {
        return Event{key::character(name[0])};
    }
    if (name.size() == 6 && name.substr(0, 5) == "Ctrl-") {
        char letter = name[5];
        if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
            return Event{key::ctrl(letter)};
        }
    }
    std::string_view base = name;
    int row = 0;
    int col = 0;
    if (auto at = name.find('@'); at != std::string_view::npos) {
        base = name.substr(0, at);
        std::string_view where = name.substr(at + 1);
        auto comma = where.find(',');
        if (comma == std::string_view::npos || !parseInt(where.substr(0, comma), row) ||
            !parseInt(where.substr(comma + 1), col)) {
            return std::nullopt;
        }
    }
    for (const auto& named : namedKeys) {
        if (base == named.name) {
            return Event{named.code, row, col};
        }
    }
    return std::nullopt;
}

std::string nameOf(const Event& event) {
    std::string name;
    for (const auto& named : namedKeys) {
        if (named.code == event.code) {
            name = named.name;
            break;
        }
    }
    if (name.empty()) {
        std::uint8_t ch = charOf(event.code);
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (key::ctrl(letter) == event.code) {
                return std::string("Ctrl-") + letter;
            }
        }
        if (ch >= 0x20 && ch < 0x7F && scanOf(event.code) == 0) {
            return std::string(1, static_cast<char>(ch));
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", event.code);
        name = hex;
    }
    if (event.isMouse()) {
        name += "@" + std::to_string(event.row) + "," + std::to_string(event.col);
    }
    return name;
}

} // namespace varnok
