// The real terminal: a Screen that paints through ncursesw and a KeySource that reads it.
#pragma once

#include "screen/key_source.hpp"
#include "screen/screen.hpp"

#include <memory>
#include <string>

namespace varnok {

class CursesTerminal : public Screen, public KeySource {
public:
    // Takes over the terminal. Throws std::runtime_error with a one-line reason when there is none.
    CursesTerminal();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void beep() override;
    void flush() override;
    Event next() override;

    // Give the terminal back as it was; safe to call more than once.
    void end();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace varnok
