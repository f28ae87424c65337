// How widget key tables match keys: by character for keys that carry one, by the whole code
// otherwise.
#pragma once

#include "keys.hpp"

#include <cctype>
#include <optional>

namespace varnok {

// A key that carries a character (Enter, Tab, Esc, Ctrl-letters, printable keys) matches on the
// character alone, so Ctrl-J and Ctrl-Enter, or Ctrl-I and Tab, are the same command, as on the PC.
inline bool keyMatches(KeyCode pressed, KeyCode wanted) {
    if (charOf(wanted) != 0) {
        return charOf(pressed) == charOf(wanted);
    }
    return pressed == wanted;
}

// The letter of the second key of a Ctrl-K or Ctrl-Q command: "R", "r" and Ctrl-R all give 'R'.
inline char commandLetter(KeyCode pressed) {
    std::uint8_t ch = charOf(pressed);
    if (ch >= 1 && ch <= 26) {
        return static_cast<char>('A' + ch - 1);
    }
    return static_cast<char>(std::toupper(ch));
}

// The two-key commands that start with Ctrl-K or Ctrl-Q. A widget starts one on the first key and
// hands every following key to complete(), which ends the command whatever the key.
class TwoKeyCommand {
public:
    void start(char prefix) { prefix_ = prefix; }
    bool pending() const { return prefix_ != 0; }

    struct Keys {
        char prefix; // 'K' or 'Q'
        char letter; // the second key's letter (see commandLetter); 0 for a mouse press
    };
    // The command completed by this key, when one was started.
    std::optional<Keys> complete(const Event& event) {
        if (prefix_ == 0) {
            return std::nullopt;
        }
        const char prefix = prefix_;
        prefix_ = 0;
        return Keys{prefix, event.isMouse() ? '\0' : commandLetter(event.code)};
    }
    void cancel() { prefix_ = 0; }

private:
    char prefix_ = 0;
};

template <typename Action, typename Table>
bool findAction(const Table& table, KeyCode pressed, Action& action) {
    for (const auto& entry : table) {
        if (keyMatches(pressed, entry.key)) {
            action = entry.action;
            return true;
        }
    }
    return false;
}

} // namespace varnok
