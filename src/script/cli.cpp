// Parsing the command line with CLI11, and checking the four counts of --table.
#include "cli.hpp"

#include "mode_command.hpp"

#include <CLI/CLI.hpp>

#include <charconv>

namespace varnok {
namespace {

constexpr const char* version = "varnok 1.0.0";

std::string usage(const std::string& dataDirectory) {
    return "Usage: varnok                    the interactive program (an 80x25 terminal)\n"
           "       varnok --table A B C D [--item N]... [--json]\n"
           "       varnok --help | --version\n"
           "\n"
           "Analyses one fourfold table: a test (rows + and -) against a reference (columns + and "
           "-).\n"
           "A is test + reference +, B test + reference -, C test - reference +, D test - "
           "reference -;\n"
           "each a whole number from 0 to 99999.\n"
           "\n"
           "  --table A B C D  print every analysis of the table, as the results area shows it\n"
           "  --item N         only menu item N (1 to 8; may be given more than once):\n"
           "                   1 Sensitivity/Specificity  2 Chi-square  3 Likelihood Ratio\n"
           "                   4 McNemar Test  5 Odd's Ratio  6 T test for small samples\n"
           "                   7 Kappa  8 Difference between probs\n"
           "  --json           the same figures as JSON: each value as shown and in full "
           "precision\n"
           "  --help           this text\n"
           "  --version        the version\n"
           "\n"
           "The full report, batches, pictures and pooled summaries:\n" +
           modeUsage() +
           "\n"
           "Keys: type the counts, Enter or Tab for the next field, Ctrl-Enter (or Ctrl-J) for "
           "the\n"
           "calculations menu, Esc to start the table again, arrows and Enter or a letter in the\n"
           "menu, F1 or both mouse buttons for help, \"Quit\" to end.\n"
           "\n"
           "The help file vrnHELP.HLP is looked for in the current directory, then beside the\n"
           "program, then in each directory of PATH, then in " +
           dataDirectory + ".\n";
}

const char* const countNames[] = {"A", "B", "C", "D"};

// A count as the table form takes it: plain decimal digits, 0 to 99999.
bool readCount(const std::string& text, std::int32_t& count) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            return false;
        }
    }
    std::from_chars(text.data(), text.data() + text.size(), count);
    return true;
}

CommandLine failure(const std::string& message) {
    CommandLine line;
    line.mode = CommandLine::Exit;
    line.exitCode = 2;
    line.error = "varnok: " + message;
    return line;
}

} // namespace

CommandLine parseCommandLine(int argc, const char* const* argv, const std::string& dataDirectory) {
    CLI::App app{"varnok"};
    app.set_help_flag();
    app.allow_extras(false);
    bool help = false;
    bool showVersion = false;
    bool json = false;
    std::vector<std::string> counts;
    std::vector<int> items;
    app.add_flag("--help", help);
    app.add_flag("--version", showVersion);
    app.add_flag("--json", json);
    app.add_option("--table", counts)->expected(1, 4)->allow_extra_args(false);
    app.add_option("--item", items)->check(CLI::Range(1, 8))->expected(1)->take_all();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return failure(error.what());
    }

    CommandLine line;
    if (help || showVersion) {
        line.mode = CommandLine::Exit;
        line.output = help ? usage(dataDirectory) : std::string(version) + "\n";
        line.helpAsked = help;
        return line;
    }
    if (counts.empty()) {
        if (!items.empty() || json) {
            return failure(std::string(items.empty() ? "--json" : "--item") +
                           " needs --table A B C D");
        }
        return line;
    }
    std::int32_t* cells[] = {&line.table.a, &line.table.b, &line.table.c, &line.table.d};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= counts.size()) {
            return failure(std::string("--table needs four counts: ") + countNames[i] +
                           " is missing");
        }
        if (!readCount(counts[i], *cells[i])) {
            return failure(std::string("--table: count ") + countNames[i] + " \"" + counts[i] +
                           "\" is not a whole number from 0 to 99999");
        }
    }
    line.mode = CommandLine::Report;
    line.json = json;
    line.items = items;
    if (line.items.empty()) {
        line.items = {1, 2, 3, 4, 5, 6, 7, 8};
    }
    return line;
}

} // namespace varnok
