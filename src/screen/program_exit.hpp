// Ending the program from deep inside a widget or a hook: the shell gives the terminal back first,
// then prints the message and exits with the code.
#pragma once

#include <string>

namespace varnok {

struct ProgramExit {
    int code = 0;
    std::string
        message; // a line for the user, written once the terminal is given back; may be empty
};

} // namespace varnok
