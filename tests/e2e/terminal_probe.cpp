// A small program over the terminal backend alone: it names every key and press it gets, so that
// the end-to-end tests can check keys, mouse, colours, the beep and resizing without the shell.
#include "screen/curses/curses_terminal.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using varnok::Attr;

// The colours the program's screens use, side by side on row 5 from column 1, two columns apart.
constexpr Attr swatches[] = {0x4E, 0x70, 0x6E, 0x0E, 0x0A, 0x0F, 0xCF, 0x1F, 0x07};

void paint(varnok::CursesTerminal& term) {
    term.clear(0x07);
    term.put(1, 1, "Terminal probe", 0x07);
    for (std::size_t i = 0; i < std::size(swatches); ++i) {
        term.put(5, 1 + 2 * static_cast<int>(i), "X", swatches[i]);
    }
    term.put(7, 1, "\xC9\xCD\xCD\xBB \xB3\xC4\xC5", 0x4E);
    term.put(25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x4E);
    term.put(9, 16, "     ", 0x70);
    term.setCursor(9, 16);
    term.showCursor(true);
}

// Digits are typed into a field at row 9 as the entry form does; b beeps; h and s hide and show the
// cursor.
void act(varnok::CursesTerminal& term, const varnok::Event& event) {
    char ch = static_cast<char>(varnok::charOf(event.code));
    if (event.code >= '0' && event.code <= '9') {
        term.put(term.cursorRow(), term.cursorCol(), std::string(1, ch), 0x70);
        term.setCursor(term.cursorRow(), term.cursorCol() + 1);
    } else if (event.code == 'b') {
        term.beep();
    } else if (event.code == 'h' || event.code == 's') {
        term.showCursor(event.code == 's');
    }
}

} // namespace

int main() {
    try {
        varnok::CursesTerminal term;
        paint(term);
        for (int count = 1;; ++count) {
            // As the shell does: what was written is made visible before a key is read.
            term.flush();
            varnok::Event event = term.next();
            std::string line = std::to_string(count) + " " + varnok::nameOf(event);
            line.resize(40, ' ');
            term.put(2, 1, line, 0x07);
            if (event.code == varnok::key::CtrlBreak) {
                break;
            }
            act(term, event);
        }
        term.end();
        return 0;
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "varnok_terminal_probe: %s\n", error.what());
        return 2;
    }
}
