// Reading the terminal: keys through the key table, mouse reports as presses, resizes, lost
// terminals.
#include "curses_detail.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace varnok {
namespace {

// The bytes of one sequence arrive together; this only bounds the wait for a cut-off one.
constexpr int sequenceGapMs = 50;
constexpr int longestSequence = 32;

int readWithin(int milliseconds, wint_t& ch) {
    wtimeout(stdscr, milliseconds);
    int kind = wget_wch(stdscr, &ch);
    wtimeout(stdscr, -1);
    return kind;
}

// The rest of a sequence no key of the table matched: read and dropped, so that none of it
// arrives as typed characters.
void dropSequence(int kind, wint_t ch) {
    if (kind != OK) {
        return;
    }
    wint_t next = 0;
    if (ch == '[') {
        for (int i = 0; i < longestSequence; ++i) {
            if (readWithin(sequenceGapMs, next) != OK || (next >= 0x40 && next <= 0x7E)) {
                return;
            }
        }
    } else if (ch == 'O') {
        readWithin(sequenceGapMs, next);
    }
}

// ncurses hands back Esc alone after the escape delay when no sequence of the table followed it.
// Anything that came with it is an unknown sequence or an Alt combination, dropped whole; a
// second Esc is a second press of the key.
std::optional<Event> decodeEscape() {
    wint_t ch = 0;
    int kind = readWithin(0, ch);
    if (kind == ERR) {
        return Event{key::Esc};
    }
    if (kind == OK && ch == 0x1B) {
        unget_wch(0x1B);
        return Event{key::Esc};
    }
    // A mouse report right behind the Esc is a click of its own, to be read whole next time.
    if (kind == KEY_CODE_YES && (ch == mouseSgrKey || ch == mouseX10Key)) {
        ungetch(static_cast<int>(ch));
        return Event{key::Esc};
    }
    dropSequence(kind, ch);
    return std::nullopt;
}

// "\033[<" has been read; the rest is "button;column;row" and M for a press, m for a release.
std::optional<Event> decodeSgrMouse(MousePresses& presses) {
    int values[3] = {0, 0, 0};
    int field = 0;
    for (int i = 0; i < longestSequence; ++i) {
        wint_t ch = 0;
        if (readWithin(sequenceGapMs, ch) != OK) {
            return std::nullopt;
        }
        if (ch >= '0' && ch <= '9' && field < 3) {
            values[field] = std::min(values[field] * 10 + static_cast<int>(ch - '0'), 100000);
        } else if (ch == ';') {
            ++field;
        } else if ((ch == 'M' || ch == 'm') && field == 2) {
            int button = values[0];
            // Wheel turns (64) and motion (32) are not presses; Shift, Alt and Ctrl (4, 8, 16) do
            // not matter.
            if ((button & (64 | 32)) != 0 || (button & 3) == 3) {
                return std::nullopt;
            }
            return presses.button(button & 3, ch == 'M', values[2], values[1]);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// "\033[M" has been read; three characters follow, each 32 above the button, the column, the row.
std::optional<Event> decodeX10Mouse(MousePresses& presses) {
    int values[3] = {0, 0, 0};
    for (int& value : values) {
        wint_t ch = 0;
        if (readWithin(sequenceGapMs, ch) != OK) {
            return std::nullopt;
        }
        value = static_cast<int>(ch) - 32;
    }
    int button = values[0];
    if ((button & (64 | 32)) != 0) {
        return std::nullopt;
    }
    if ((button & 3) == 3) {
        return presses.releaseAll();
    }
    return presses.button(button & 3, true, values[2], values[1]);
}

// Blocks until the keyboard or a resize has something: no polling, so an idle program costs
// nothing. A resize that came while the screen was being painted is already waiting in the pipe.
void waitForInput(bool& resized, bool& hungUp) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {resizeSignals(), POLLIN, 0}};
    if (poll(fds, fds[1].fd >= 0 ? 2 : 1, -1) < 0) {
        return;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        char bytes[64];
        while (::read(fds[1].fd, bytes, sizeof bytes) > 0) {
        }
        resized = true;
    }
    hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One input as a key or press to hand on, or nothing (an unknown sequence, a wheel turn, a button
// that is still held).
std::optional<Event> decodeInput(MousePresses& presses, int kind, wint_t ch) {
    if (kind == KEY_CODE_YES) {
        if (ch == mouseSgrKey) {
            return decodeSgrMouse(presses);
        }
        if (ch == mouseX10Key) {
            return decodeX10Mouse(presses);
        }
        auto code = TerminalKeys::fromKey(static_cast<int>(ch));
        return code ? std::optional<Event>(Event{*code}) : std::nullopt;
    }
    if (ch == 0x1B) {
        return decodeEscape();
    }
    auto code = TerminalKeys::fromCharacter(ch);
    return code ? std::optional<Event>(Event{*code}) : std::nullopt;
}

} // namespace

Event CursesTerminal::next() {
    if (state_ == nullptr || state_->screen == nullptr || !terminalHeld()) {
        throw std::runtime_error("the terminal has been given back");
    }
    for (;;) {
        // The caller paints before it reads; only a resize or a continue after a stop repaints
        // here, while the program waits.
        if (state_->repaintAll) {
            flush();
        }
        // What ncurses holds already or the terminal has sent, without waiting.
        wint_t ch = 0;
        int kind = readWithin(0, ch);
        if (kind == ERR) {
            if (state_->hungUp) {
                throw std::runtime_error("the terminal has gone away");
            }
            bool resized = false;
            waitForInput(resized, state_->hungUp);
            if (resized) {
                takeNewSize();
                state_->repaintAll = true;
            }
            continue;
        }
        if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
            state_->repaintAll = true;
            continue;
        }
        std::optional<Event> event = decodeInput(state_->presses, kind, ch);
        // While the size notice hides the grid, keys would act on a screen the user cannot see.
        if (event && !tooSmall()) {
            return *event;
        }
    }
}

} // namespace varnok
