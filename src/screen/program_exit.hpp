// How the program ends, as the shell's loop returns it: main gives the terminal back first, then
// prints the message and exits with the code.
#pragma once

#include <string>

namespace varnok {

struct ProgramExit {
    int code = 0;
    // A line for the user, written once the terminal is given back; may be empty.
    std::string message;
};

} // namespace varnok
