// The command line: what is accepted, what is refused, and the one-line errors.
#include "script/cli.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "varnok");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    return parseCommandLine(static_cast<int>(argv.size()), argv.data(), "/usr/share/varnok");
}

TEST(CommandLine, Accepted) {
    struct {
        std::vector<std::string> args;
        CommandLine::Mode mode;
        std::vector<int> items;
        bool json;
    } cases[] = {
        {{}, CommandLine::Interactive, {}, false},
        {{"--table", "1", "2", "3", "4"}, CommandLine::Report, {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {{"--table", "0", "0", "0", "99999", "--json"},
         CommandLine::Report,
         {1, 2, 3, 4, 5, 6, 7, 8},
         true},
        {{"--item", "3", "--table", "1", "2", "3", "4", "--item", "1"},
         CommandLine::Report,
         {3, 1},
         false},
        {{"--table", "007", "2", "3", "4", "--item", "8"}, CommandLine::Report, {8}, false},
    };
    for (const auto& c : cases) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.mode, c.mode) << c.args.size();
        EXPECT_EQ(line.items, c.items) << c.args.size();
        EXPECT_EQ(line.json, c.json) << c.args.size();
        EXPECT_EQ(line.error, "");
    }
    CommandLine line = parse({"--table", "007", "99999", "0", "4"});
    EXPECT_EQ(line.table.a, 7);
    EXPECT_EQ(line.table.b, 99999);
    EXPECT_EQ(line.table.d, 4);
}

TEST(CommandLine, RefusedWithOneLineNamingTheFault) {
    struct {
        std::vector<std::string> args;
        std::string inError;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--table", "1", "2", "3"}, "D is missing"},
        {{"--table", "1", "x", "3", "4"}, "count B \"x\""},
        {{"--table", "1", "2", "100000", "4"}, "count C \"100000\""},
        {{"--table", "1", "2", "3", "-4"}, "-4"},
        {{"--table", "1.5", "2", "3", "4"}, "count A \"1.5\""},
        {{"--table", "1", "2", "3", "4", "--item", "9"}, "9"},
        {{"--table", "1", "2", "3", "4", "--item", "0"}, "0"},
        {{"--table", "1", "2", "3", "4", "5"}, "5"},
        {{"--item", "2"}, "--item needs --table"},
        {{"--json"}, "--json needs --table"},
    };
    for (const auto& c : cases) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.mode, CommandLine::Exit) << c.inError;
        EXPECT_EQ(line.exitCode, 2) << c.inError;
        EXPECT_NE(line.error.find(c.inError), std::string::npos) << line.error;
        EXPECT_EQ(line.error.find('\n'), std::string::npos) << line.error;
        EXPECT_EQ(line.error.rfind("varnok: ", 0), 0u) << line.error;
    }
}

TEST(CommandLine, HelpAndVersion) {
    CommandLine help = parse({"--help"});
    EXPECT_EQ(help.mode, CommandLine::Exit);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("--table A B C D"), std::string::npos);
    EXPECT_NE(help.output.find("Ctrl-Enter"), std::string::npos);
    EXPECT_NE(help.output.find("/usr/share/varnok"), std::string::npos);
    CommandLine version = parse({"--version"});
    EXPECT_EQ(version.output, "varnok 1.0.0\n");
}

} // namespace
} // namespace varnok
