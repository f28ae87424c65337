// The real terminal: a Screen that paints through ncursesw and a KeySource that reads it.
#pragma once

#include "screen/key_source.hpp"
#include "screen/screen.hpp"

#include <memory>
#include <string>

namespace varnok {

class CursesTerminal : public Screen, public KeySource {
public:
    // Takes over the terminal. Throws std::runtime_error with a one-line reason when there is none
    // (standard input or output not a terminal, TERM unset, unknown or unable to place the cursor).
    CursesTerminal();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void beep() override;
    // Paints the cells that changed since the last flush and places the cursor; on a terminal
    // smaller than 80x25 it shows how much room is needed instead.
    void flush() override;
    // Paints, then blocks until a key or a mouse press. Resizes are handled here and never
    // returned. Throws std::runtime_error when the terminal goes away.
    Event next() override;

    // Paints what is left to paint and gives the terminal back as it was; safe to call more than
    // once.
    void end();

private:
    struct State;

    bool tooSmall() const;
    void showSizeNotice();
    void paintCells();
    void placeCursor();

    std::unique_ptr<State> state_;
};

} // namespace varnok
