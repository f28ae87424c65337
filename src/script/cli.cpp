// Parsing the command line with CLI11, and checking its numbers: the counts and the menu items.
#include "cli.hpp"

#include "mode_command.hpp"
#include "stats/analyses.hpp"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string_view>

namespace varnok {
namespace {

constexpr const char* version = "varnok 1.0.0";

int lastItem() { return static_cast<int>(stats::analyses().size()); }

// The menu items as "1 Sensitivity/Specificity  2 Chi-square ...", two blanks apart, in lines
// under the option's text that stay within 80 columns.
std::string itemList() {
    constexpr std::size_t indent = 19;
    constexpr std::size_t width = 80;
    std::string out;
    std::string line;
    for (const stats::AnalysisEntry& entry : stats::analyses()) {
        std::string item = std::to_string(entry.number) + " " + entry.label;
        if (!line.empty() && indent + line.size() + 2 + item.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : "  ") + item;
    }
    return out + std::string(indent, ' ') + line + "\n";
}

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
           "  --item N         only menu item N (1 to " +
           std::to_string(lastItem()) + "; may be given more than once):\n" + itemList() +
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
           "menu, F1 or both mouse buttons for help, F2 for more measures, \"Quit\" to end.\n"
           "\n"
           "The help file vrnHELP.HLP is looked for in the current directory, then beside the\n"
           "program, then in each directory of PATH, then in " +
           dataDirectory + ".\n";
}

const char* const countNames[] = {"A", "B", "C", "D"};

CommandLine failure(const std::string& message) {
    CommandLine line;
    line.mode = CommandLine::Exit;
    line.exitCode = 2;
    line.error = "varnok: " + message;
    return line;
}

} // namespace

int finishOutput(int exitCode) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "varnok: cannot write the output\n");
        return 1;
    }
    return exitCode;
}

// What a message shows of a value given on the command line: at most 24 characters of it, with
// the full length after a longer one, and control characters as \xNN so that none reaches the
// terminal.
std::string shownValue(std::string_view text) {
    constexpr std::size_t shown = 24;
    std::string out = "\"";
    for (unsigned char ch : text.substr(0, shown)) {
        if (ch < 0x20 || ch == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", ch);
            out += escaped;
        } else {
            out += static_cast<char>(ch);
        }
    }
    out += "\"";
    if (text.size() > shown) {
        out.insert(out.size() - 1, "...");
        out += " (" + std::to_string(text.size()) + " characters)";
    }
    return out;
}

// A message of the parser's own quotes the arguments it did not expect whole: each word of it
// longer than a value is shown as shownValue shows one.
std::string readableMessage(const std::string& message) {
    constexpr std::size_t longestWord = 40;
    std::string out;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find(' ', start);
        if (end == std::string::npos) {
            end = message.size();
        }
        std::string_view word(message.data() + start, end - start);
        out += word.size() > longestWord ? shownValue(word) : std::string(word);
        if (end < message.size()) {
            out += ' ';
        }
        start = end + 1;
    }
    return out;
}

CommandLine parseCommandLine(int argc, const char* const* argv, const std::string& dataDirectory) {
    CLI::App app{"varnok"};
    app.set_help_flag();
    app.allow_extras(false);
    bool help = false;
    bool showVersion = false;
    bool json = false;
    std::vector<std::string> counts;
    std::vector<std::string> items;
    app.add_flag("--help", help);
    app.add_flag("--version", showVersion);
    app.add_flag("--json", json);
    app.add_option("--table", counts)->expected(1, 4)->allow_extra_args(false);
    app.add_option("--item", items)->expected(1)->take_all();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return failure(readableMessage(error.what()));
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
        std::optional<int> count = stats::wholeNumber(counts[i], 0, stats::maxCount);
        if (!count) {
            return failure(std::string("--table: count ") + countNames[i] + " " +
                           shownValue(counts[i]) + " is not a whole number from 0 to " +
                           std::to_string(stats::maxCount));
        }
        *cells[i] = *count;
    }
    for (const std::string& text : items) {
        std::optional<int> item = stats::wholeNumber(text, 1, lastItem());
        if (!item) {
            return failure("--item: " + shownValue(text) + " is not a whole number from 1 to " +
                           std::to_string(lastItem()));
        }
        line.items.push_back(*item);
    }
    line.mode = CommandLine::Report;
    line.json = json;
    if (line.items.empty()) {
        for (const stats::AnalysisEntry& entry : stats::analyses()) {
            line.items.push_back(entry.number);
        }
    }
    return line;
}

} // namespace varnok
