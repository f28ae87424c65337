// The modes beside the single-table figures: the full report of one table, a batch of tables,
// the pictures and the pooled summary.
#pragma once

#include <string>

namespace varnok {

// True when the arguments ask for one of these modes (--report, --batch or --plot).
bool isModeCommand(int argc, const char* const* argv);

// Parses the arguments of a mode and runs it; the exit status: 0 done, 1 some rows refused or a
// picture or summary not made, 2 a usage error (one line on stderr, nothing written), 130
// interrupted.
int runModeCommand(int argc, const char* const* argv);

// The lines --help adds for these modes.
std::string modeUsage();

} // namespace varnok
