// The program shell.
#include "shell.hpp"

namespace varnok {
int runShell() { return 0; }
} // namespace varnok
