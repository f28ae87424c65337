// The command line: no arguments for the interactive program, --table for a report without a
// terminal.
#pragma once

#include "stats/table.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

struct CommandLine {
    enum Mode { Interactive, Report, Exit };
    Mode mode = Interactive;
    int exitCode = 0;       // Exit: the code to end with
    std::string output;     // Exit: what to print on stdout (--help, --version)
    bool helpAsked = false; // --help: the caller adds where the help file is found now
    std::string error;      // Exit: the one line to print on stderr
    stats::CountTable table;
    std::vector<int> items; // Report: menu items 1 to 8, in the order asked for
    bool json = false;
};

// Ends a run that wrote to standard output: a report that could not be written (a full disk, a
// closed pipe) is a failure, "varnok: cannot write the output" and exit status 1.
int finishOutput(int exitCode);

// What a message shows of a value given on the command line: at most 24 characters, the full
// length after a longer one, control characters as \xNN.
std::string shownValue(std::string_view text);
// A message with every over-long word (a value echoed whole) shown as shownValue shows it.
std::string readableMessage(const std::string& message);

// dataDirectory: where an installed Varnok keeps its help file, named in --help.
CommandLine parseCommandLine(int argc, const char* const* argv, const std::string& dataDirectory);

} // namespace varnok
