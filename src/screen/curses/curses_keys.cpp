// The terminal's keys as PC key codes: one table of what the terminal sends, and how ncurses learns
// it.
#include "curses_detail.hpp"

#include <cstring>
#include <string>

namespace varnok {
namespace {

// What the terminal sends for a key: a terminfo key capability of the running terminal ("kcub1"),
// an escape sequence that common terminals send whatever TERM says ("\033[1;5D"), or one control
// character ("\r"). Sequences are taught first and capabilities after them, so that where the two
// disagree the terminal's own description wins.
struct Binding {
    const char* from;
    KeyCode code;
    const char* name;
};

constexpr Binding bindings[] = {
    // Characters that are keys of their own. Ctrl-Break cannot be typed on a terminal:
    // Ctrl-\ stands in.
    {"\r", key::Enter, "Enter"},
    {"\n", key::CtrlEnter, "Ctrl-Enter"},
    {"\t", key::Tab, "Tab"},
    {"\b", key::Backspace, "Backspace"},
    {"\x7f", key::Backspace, "Backspace"},
    {"\x1c", key::CtrlBreak, "Ctrl-Break"},

    // Ctrl-Enter where the terminal tells it from Enter: CSI-u and xterm's modifyOtherKeys.
    {"\033[13;5u", key::CtrlEnter, "Ctrl-Enter"},
    {"\033[27;5;13~", key::CtrlEnter, "Ctrl-Enter"},
    // With modifyOtherKeys on, xterm tells Shift and Ctrl-Shift from the plain keys too: they stay
    // what they were before, Enter and Tab, and Ctrl-Shift-Enter ends the form like Ctrl-Enter.
    {"\033[27;2;13~", key::Enter, "Enter"},
    {"\033[27;6;13~", key::CtrlEnter, "Ctrl-Enter"},
    {"\033[27;5;9~", key::Tab, "Tab"},

    {"kf1", key::F1, "F1"},
    {"\033OP", key::F1, "F1"},
    {"\033[11~", key::F1, "F1"},
    {"\033[[A", key::F1, "F1"},
    // Alt-F1: xterm and tmux send F1 with the Alt modifier; Esc before F1 (rxvt, screen) is taught
    // for every F1 sequence by install().
    {"\033[1;3P", key::AltF1, "Alt-F1"},
    {"\033O3P", key::AltF1, "Alt-F1"},
    {"\033[11;3~", key::AltF1, "Alt-F1"},

    {"kcuu1", key::Up, "Up"},
    {"kcud1", key::Down, "Down"},
    {"kcub1", key::Left, "Left"},
    {"kcuf1", key::Right, "Right"},
    {"\033[A", key::Up, "Up"},
    {"\033[B", key::Down, "Down"},
    {"\033[D", key::Left, "Left"},
    {"\033[C", key::Right, "Right"},
    {"\033OA", key::Up, "Up"},
    {"\033OB", key::Down, "Down"},
    {"\033OD", key::Left, "Left"},
    {"\033OC", key::Right, "Right"},

    {"khome", key::Home, "Home"},
    {"kend", key::End, "End"},
    {"kpp", key::PgUp, "PgUp"},
    {"knp", key::PgDn, "PgDn"},
    {"kich1", key::Ins, "Ins"},
    {"kdch1", key::Del, "Del"},
    {"\033[H", key::Home, "Home"},
    {"\033OH", key::Home, "Home"},
    {"\033[1~", key::Home, "Home"},
    {"\033[7~", key::Home, "Home"},
    {"\033[F", key::End, "End"},
    {"\033OF", key::End, "End"},
    {"\033[4~", key::End, "End"},
    {"\033[8~", key::End, "End"},
    {"\033[5~", key::PgUp, "PgUp"},
    {"\033[6~", key::PgDn, "PgDn"},
    {"\033[2~", key::Ins, "Ins"},
    {"\033[3~", key::Del, "Del"},

    {"kcbt", key::ShiftTab, "Shift-Tab"},
    {"\033[Z", key::ShiftTab, "Shift-Tab"},

    // Ctrl with the cursor keys: xterm, tmux and screen send the modifier 5, rxvt its own forms.
    {"kLFT5", key::CtrlLeft, "Ctrl-Left"},
    {"kRIT5", key::CtrlRight, "Ctrl-Right"},
    {"kHOM5", key::CtrlHome, "Ctrl-Home"},
    {"kEND5", key::CtrlEnd, "Ctrl-End"},
    {"kPRV5", key::CtrlPgUp, "Ctrl-PgUp"},
    {"kNXT5", key::CtrlPgDn, "Ctrl-PgDn"},
    {"\033[1;5D", key::CtrlLeft, "Ctrl-Left"},
    {"\033[1;5C", key::CtrlRight, "Ctrl-Right"},
    {"\033O5D", key::CtrlLeft, "Ctrl-Left"},
    {"\033O5C", key::CtrlRight, "Ctrl-Right"},
    {"\033Od", key::CtrlLeft, "Ctrl-Left"},
    {"\033Oc", key::CtrlRight, "Ctrl-Right"},
    {"\033[1;5H", key::CtrlHome, "Ctrl-Home"},
    {"\033[1;5F", key::CtrlEnd, "Ctrl-End"},
    {"\033[1;5~", key::CtrlHome, "Ctrl-Home"},
    {"\033[4;5~", key::CtrlEnd, "Ctrl-End"},
    {"\033[7^", key::CtrlHome, "Ctrl-Home"},
    {"\033[8^", key::CtrlEnd, "Ctrl-End"},
    {"\033[1^", key::CtrlHome, "Ctrl-Home"},
    {"\033[4^", key::CtrlEnd, "Ctrl-End"},
    {"\033[5;5~", key::CtrlPgUp, "Ctrl-PgUp"},
    {"\033[6;5~", key::CtrlPgDn, "Ctrl-PgDn"},
    {"\033[5^", key::CtrlPgUp, "Ctrl-PgUp"},
    {"\033[6^", key::CtrlPgDn, "Ctrl-PgDn"},

    // The numeric keypad in application mode, which ncurses switches on: counts are often typed
    // there.
    {"kent", key::Enter, "Enter"},
    {"\033OM", key::Enter, "Enter"},
    {"\033Op", key::character('0'), "0"},
    {"\033Oq", key::character('1'), "1"},
    {"\033Or", key::character('2'), "2"},
    {"\033Os", key::character('3'), "3"},
    {"\033Ot", key::character('4'), "4"},
    {"\033Ou", key::character('5'), "5"},
    {"\033Ov", key::character('6'), "6"},
    {"\033Ow", key::character('7'), "7"},
    {"\033Ox", key::character('8'), "8"},
    {"\033Oy", key::character('9'), "9"},
    {"\033Ok", key::character('+'), "+"},
    {"\033Om", key::character('-'), "-"},
    {"\033Oj", key::character('*'), "*"},
    {"\033Oo", key::character('/'), "/"},
    {"\033On", key::character('.'), "."},
};

constexpr int bindingCount = static_cast<int>(sizeof bindings / sizeof bindings[0]);

bool isSequence(const char* from) { return from[0] == '\033'; }
bool isCharacter(const char* from) { return from[0] != '\033' && from[1] == '\0'; }

// The string a binding stands for on this terminal; nothing when the terminal has no such key.
std::string sequenceOf(const Binding& binding) {
    if (isSequence(binding.from)) {
        return binding.from;
    }
    if (isCharacter(binding.from)) {
        return {};
    }
    const char* value = tigetstr(binding.from);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
        return {};
    }
    return value;
}

int codeOf(int index) { return ownKeyBase + index; }

int indexOfCode(KeyCode code) {
    for (int i = 0; i < bindingCount; ++i) {
        if (bindings[i].code == code && isSequence(bindings[i].from)) {
            return i;
        }
    }
    return -1;
}

// Only sequences that start with Esc are taught: a terminal description that gives a key as a
// single control character (Down as LF on some old terminals) must not take Ctrl-Enter away.
void teach(const std::string& sequence, int code) {
    if (sequence.size() > 1 && sequence[0] == '\033') {
        define_key(sequence.c_str(), code);
    }
}

// Single control characters arrive as themselves, never as a cursor key a terminal description
// happens to bind to them.
void forgetControlCharacters() {
    for (int c = 1; c < 0x20; ++c) {
        char text[2] = {static_cast<char>(c), '\0'};
        if (c != 0x1B && key_defined(text) > 0) {
            define_key(text, 0);
        }
    }
    if (key_defined("\x7f") > 0) {
        define_key("\x7f", 0);
    }
}

void teachMouse() {
    teach("\033[<", mouseSgrKey);
    teach("\033[M", mouseX10Key);
    std::string own = sequenceOf(Binding{"kmous", 0, ""});
    if (!own.empty()) {
        teach(own, own == "\033[<" ? mouseSgrKey : mouseX10Key);
    }
}

} // namespace

void TerminalKeys::install() {
    teachMouse();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < bindingCount; ++i) {
            bool capability = !isSequence(bindings[i].from) && !isCharacter(bindings[i].from);
            if (capability == (pass == 1)) {
                teach(sequenceOf(bindings[i]), codeOf(i));
            }
        }
    }
    // Esc before F1 is how terminals without an Alt modifier send Alt-F1.
    int altF1 = indexOfCode(key::AltF1);
    for (const auto& binding : bindings) {
        std::string f1 = binding.code == key::F1 ? sequenceOf(binding) : std::string{};
        if (!f1.empty()) {
            teach("\033" + f1, codeOf(altF1));
        }
    }
    forgetControlCharacters();
}

std::optional<KeyCode> TerminalKeys::fromKey(int cursesKey) {
    int i = cursesKey - ownKeyBase;
    if (i >= 0 && i < bindingCount) {
        return bindings[i].code;
    }
    return std::nullopt;
}

std::optional<KeyCode> TerminalKeys::fromCharacter(wint_t ch) {
    for (const auto& binding : bindings) {
        if (isCharacter(binding.from) && static_cast<unsigned char>(binding.from[0]) == ch) {
            return binding.code;
        }
    }
    if (ch >= 1 && ch <= 26) {
        return key::ctrl(static_cast<char>('A' + ch - 1));
    }
    if (ch >= 0x20 && ch < 0x7F) {
        return key::character(static_cast<char>(ch));
    }
    // Letters beyond ASCII that code page 437 has (é, ü, ñ) arrive as its bytes.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (cp437ToUnicode(static_cast<std::uint8_t>(byte)) == static_cast<char32_t>(ch)) {
            return static_cast<KeyCode>(byte);
        }
    }
    return std::nullopt;
}

} // namespace varnok
