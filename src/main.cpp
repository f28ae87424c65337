// varnok: analyses one fourfold table of counts on an 80x25 text screen.
#include "screen/curses/curses_terminal.hpp"
#include "shell/shell.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

int main() {
    std::unique_ptr<varnok::CursesTerminal> terminal;
    try {
        terminal = std::make_unique<varnok::CursesTerminal>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "varnok: %s\n", error.what());
        return 1;
    }
    varnok::Shell shell(*terminal, *terminal);
    varnok::ProgramExit exit = shell.run();
    terminal->end();
    if (!exit.message.empty()) {
        std::printf("%s\n", exit.message.c_str());
    }
    return exit.code;
}
