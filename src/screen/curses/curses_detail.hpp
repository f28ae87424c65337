// Inside the terminal backend: the key table, the mouse press decoder and the colour mapping.
#pragma once

#include "curses_terminal.hpp"
#include "screen/keys.hpp"
#include "screen/screen.hpp"

#include <curses.h>

#include <array>
#include <optional>
#include <string>

namespace varnok {

// Codes Varnok gives ncurses for the sequences it teaches it: above every code ncurses hands out
// itself (its own extended keys start right after KEY_MAX), below the 16 bits its key tree holds.
inline constexpr int ownKeyBase = 0x4000;
inline constexpr int mouseSgrKey = ownKeyBase - 2;
inline constexpr int mouseX10Key = ownKeyBase - 1;

// Keeps ncurses' key tree in line with the key table and reads what get_wch returns through it.
class TerminalKeys {
public:
    // Teaches ncurses every sequence of the table; call once keypad() is on.
    static void install();
    // A key that get_wch reported as KEY_CODE_YES; nothing for keys Varnok has no use for.
    static std::optional<KeyCode> fromKey(int cursesKey);
    // A character that get_wch reported as OK (never Esc, which the caller decodes).
    static std::optional<KeyCode> fromCharacter(wint_t ch);
};

// Turns single button reports into one code per press: the most buttons held together during it,
// reported when the last one comes up, at the cell where the first one went down.
class MousePresses {
public:
    // button 0 left, 1 middle, 2 right; row and column from 1.
    std::optional<Event> button(int button, bool down, int row, int col);
    // Reports that only say "a button came up" (the old X10 form) release them all.
    std::optional<Event> releaseAll();

private:
    std::optional<Event> finish();

    unsigned held_ = 0;
    unsigned most_ = 0;
    int row_ = 0;
    int col_ = 0;
};

// PC colour bytes as ncurses attributes and colour pairs, for 16, 8 or no colours.
class Palette {
public:
    enum class Mode { Sixteen, Eight, Mono };

    // Call once after newterm(): starts colour and picks the mode the terminal allows.
    void start();
    Mode mode() const { return mode_; }
    void look(Attr attr, attr_t& attrs, short& pair);

private:
    short pairFor(int fg, int bg);

    Mode mode_ = Mode::Mono;
    int maxPairs_ = 0;
    int nextPair_ = 1;
    std::array<short, 16 * 8> pairs_{};
};

// True while Varnok has the terminal: between newterm() and the moment it is given back, which a
// signal or exit() may do behind the terminal object's back.
bool terminalHeld();
// Readable after each SIGWINCH; -1 when it could not be made.
int resizeSignals();
// Tells ncurses the window's size after a SIGWINCH.
void takeNewSize();

struct CursesTerminal::State {
    SCREEN* screen = nullptr;
    bool linuxConsole = false;
    // Paint every cell again at the next flush: after a start, a resize or the size notice.
    bool repaintAll = true;
    // The size the notice was last drawn for, 0 when the grid is on show.
    int noticeRows = 0;
    int noticeCols = 0;
    int cursorShape = -1;
    bool hungUp = false;
    std::array<wchar_t, 256> glyphs{};
    Palette palette;
    MousePresses presses;
};

} // namespace varnok
