// Placeholder until the terminal backend lands.
#include "curses_terminal.hpp"

#include <stdexcept>

namespace varnok {
struct CursesTerminal::State {};
CursesTerminal::CursesTerminal() { throw std::runtime_error("no terminal backend yet"); }
CursesTerminal::~CursesTerminal() = default;
void CursesTerminal::beep() {}
void CursesTerminal::flush() {}
Event CursesTerminal::next() { return Event{}; }
void CursesTerminal::end() {}
} // namespace varnok
