// The terminal's keys as PC key codes: one table of what the terminal sends, read against the
// running terminal's own description.
#include "curses_detail.hpp"

#include <string>

namespace varnok {
namespace {

// What the terminal sends for a key: a terminfo key capability of the running terminal ("kcub1"),
// an escape sequence that common terminals send whatever TERM says ("\033[1;5D"), or one control
// character ("\r"). Sequences are read first and capabilities after them, so that where the two
// disagree the terminal's own description wins.
struct Binding {
    const char* from;
    KeyCode code;
};

constexpr Binding bindings[] = {
    // Characters that are keys of their own. Ctrl-Break cannot be typed on a terminal:
    // Ctrl-\ stands in.
    {"\r", key::Enter},
    {"\n", key::CtrlEnter},
    {"\t", key::Tab},
    {"\b", key::Backspace},
    {"\x7f", key::Backspace},
    {"\x1c", key::CtrlBreak},

    // Ctrl-Enter where the terminal tells it from Enter: CSI-u and xterm's modifyOtherKeys.
    {"\033[13;5u", key::CtrlEnter},
    {"\033[27;5;13~", key::CtrlEnter},
    // With modifyOtherKeys on, xterm tells Shift and Ctrl-Shift from the plain keys too: they stay
    // what they were before, Enter and Tab, and Ctrl-Shift-Enter ends the form like Ctrl-Enter.
    {"\033[27;2;13~", key::Enter},
    {"\033[27;6;13~", key::CtrlEnter},
    {"\033[27;5;9~", key::Tab},

    {"kf1", key::F1},
    {"\033OP", key::F1},
    {"\033[11~", key::F1},
    {"\033[[A", key::F1},
    {"kf2", key::F2},
    {"\033OQ", key::F2},
    {"\033[12~", key::F2},
    {"\033[[B", key::F2},
    // Alt-F1: xterm and tmux send F1 with the Alt modifier; Esc before F1 (rxvt, screen) is taught
    // for every F1 sequence by install().
    {"\033[1;3P", key::AltF1},
    {"\033O3P", key::AltF1},
    {"\033[11;3~", key::AltF1},

    {"kcuu1", key::Up},
    {"kcud1", key::Down},
    {"kcub1", key::Left},
    {"kcuf1", key::Right},
    {"\033[A", key::Up},
    {"\033[B", key::Down},
    {"\033[D", key::Left},
    {"\033[C", key::Right},
    {"\033OA", key::Up},
    {"\033OB", key::Down},
    {"\033OD", key::Left},
    {"\033OC", key::Right},

    {"khome", key::Home},
    {"kend", key::End},
    {"kpp", key::PgUp},
    {"knp", key::PgDn},
    {"kich1", key::Ins},
    {"kdch1", key::Del},
    {"\033[H", key::Home},
    {"\033OH", key::Home},
    {"\033[1~", key::Home},
    {"\033[7~", key::Home},
    {"\033[F", key::End},
    {"\033OF", key::End},
    {"\033[4~", key::End},
    {"\033[8~", key::End},
    {"\033[5~", key::PgUp},
    {"\033[6~", key::PgDn},
    {"\033[2~", key::Ins},
    {"\033[3~", key::Del},

    {"kcbt", key::ShiftTab},
    {"\033[Z", key::ShiftTab},

    // Ctrl with the cursor keys: xterm, tmux and screen send the modifier 5, rxvt its own forms.
    {"kLFT5", key::CtrlLeft},
    {"kRIT5", key::CtrlRight},
    {"kHOM5", key::CtrlHome},
    {"kEND5", key::CtrlEnd},
    {"kPRV5", key::CtrlPgUp},
    {"kNXT5", key::CtrlPgDn},
    {"\033[1;5D", key::CtrlLeft},
    {"\033[1;5C", key::CtrlRight},
    {"\033O5D", key::CtrlLeft},
    {"\033O5C", key::CtrlRight},
    {"\033Od", key::CtrlLeft},
    {"\033Oc", key::CtrlRight},
    {"\033[1;5H", key::CtrlHome},
    {"\033[1;5F", key::CtrlEnd},
    {"\033[1;5~", key::CtrlHome},
    {"\033[4;5~", key::CtrlEnd},
    {"\033[7^", key::CtrlHome},
    {"\033[8^", key::CtrlEnd},
    {"\033[1^", key::CtrlHome},
    {"\033[4^", key::CtrlEnd},
    {"\033[5;5~", key::CtrlPgUp},
    {"\033[6;5~", key::CtrlPgDn},
    {"\033[5^", key::CtrlPgUp},
    {"\033[6^", key::CtrlPgDn},

    // The numeric keypad in application mode, which ncurses switches on: counts are often typed
    // there.
    {"kent", key::Enter},
    {"\033OM", key::Enter},
    {"\033Op", key::character('0')},
    {"\033Oq", key::character('1')},
    {"\033Or", key::character('2')},
    {"\033Os", key::character('3')},
    {"\033Ot", key::character('4')},
    {"\033Ou", key::character('5')},
    {"\033Ov", key::character('6')},
    {"\033Ow", key::character('7')},
    {"\033Ox", key::character('8')},
    {"\033Oy", key::character('9')},
    {"\033Ok", key::character('+')},
    {"\033Om", key::character('-')},
    {"\033Oj", key::character('*')},
    {"\033Oo", key::character('/')},
    {"\033On", key::character('.')},
};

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

} // namespace

void TerminalKeys::load() {
    sequences_.clear();
    // Only sequences that start with Esc count: a terminal description that gives a key as a
    // single control character (Down as LF on some old terminals) must not take Ctrl-Enter away;
    // control characters are always themselves (fromCharacter).
    auto add = [&](const std::string& sequence, KeyCode code) {
        if (sequence.size() > 1 && sequence[0] == '\033') {
            sequences_[sequence] = code;
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& binding : bindings) {
            bool capability = !isSequence(binding.from) && !isCharacter(binding.from);
            if (capability == (pass == 1)) {
                add(sequenceOf(binding), binding.code);
            }
        }
    }
    // Esc before F1 is how terminals without an Alt modifier send Alt-F1.
    for (const auto& binding : bindings) {
        std::string f1 = binding.code == key::F1 ? sequenceOf(binding) : std::string{};
        if (!f1.empty()) {
            add("\033" + f1, key::AltF1);
        }
    }
}

std::optional<KeyCode> TerminalKeys::fromSequence(const std::string& sequence) const {
    auto found = sequences_.find(sequence);
    if (found == sequences_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<KeyCode> TerminalKeys::fromCharacter(char32_t ch) {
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
        if (cp437ToUnicode(static_cast<std::uint8_t>(byte)) == ch) {
            return static_cast<KeyCode>(byte);
        }
    }
    return std::nullopt;
}

} // namespace varnok
