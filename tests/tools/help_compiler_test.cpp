// The help compiler: texts and pages it makes, the file it writes, what it refuses, and --dump.
#include "help/help_file.hpp"
#include "help_dump.hpp"
#include "help_source.hpp"
#include "help_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace varnok::helpc {
namespace {

// A decoded text made readable: | line break, ^ page break, *n* attribute n, @N cross-reference
// to N, " delimiter, $ end code.
std::string shown(const Bytes& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint8_t b = text[i];
        if (b == 13) {
            out += '|';
        } else if (b == 12) {
            out += '^';
        } else if (b >= 1 && b <= 3) {
            out += "*" + std::to_string(b) + "*";
        } else if (b == 4 && i + 2 < text.size()) {
            out += "@" + std::to_string(text[i + 1] | (text[i + 2] << 8));
            i += 2;
        } else if (b == 5) {
            out += '"';
        } else if (b == 0) {
            out += '$';
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

ParsedSources parse(const std::string& text, const std::string& name = "t.txt") {
    return parseHelpSources({{name, text}});
}

std::string errorsOf(const ParsedSources& parsed) {
    std::string all;
    for (const SourceError& error : parsed.errors) {
        all += error.text() + "\n";
    }
    return all;
}

std::string textOf(const std::string& source) {
    ParsedSources parsed = parse(source);
    if (!parsed.errors.empty()) {
        return "errors: " + errorsOf(parsed);
    }
    return shown(parsed.source.topics.at(0).text);
}

struct TextCase {
    const char* what;
    std::string source;
    std::string text;
};

TEST(ParseHelpSources, TurnsMarkupIntoHelpText) {
    const std::string head = "@width 20\n@topic 1 T\n@index\n";
    const TextCase cases[] = {
        {"a paragraph joined and wrapped at 16 columns",
         head + "one two three four\nfive six seven\n", "one two three|four five six|seven$"},
        {"blank lines between paragraphs, none at either end", head + "\n\na\n\n\nb\n\n", "a|||b$"},
        {"verbatim lines keep their spaces", head + "|  a   b\n|\n| c\n", " a   b||c$"},
        {"a cross-reference stays whole on its line", head + "see the {other topic|1} now\n",
         "see the|@1\"other topic\" now$"},
        {"the index as a target", head + "{index|0}\n", "@0\"index\"$"},
        {"an attribute across a wrapped line", head + "{1:alpha beta gamma delta} x\n",
         "*1*alpha beta gamma|delta*1* x$"},
        {"a heading", head + "@heading Method\ntext\n", "*1*Method*1*|text$"},
        {"an explicit page break", head + "a\n@page\nb\n", "a^b$"},
        {"escapes and code page 437", head + "\\{x\\} \\| \\\\ \\xF8 ± ≤ é\n",
         "{x} | \\ \xF8 \xF1 \xF3 \x82$"},
        {"comments are left out", head + "# not shown\na\n", "a$"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(textOf(c.source), c.text) << c.what;
    }
}

std::string paragraphs(int count, const std::string& word = "p") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += word + std::to_string(i + 1) + "\n\n";
    }
    return text;
}

TEST(ParseHelpSources, KeepsABlockOnOnePageWhenItFits) {
    const std::string head = "@width 20\n@topic 1 T\n";
    // Eight one-line paragraphs take 15 lines; a four-line one would straddle the page.
    std::string four = "aaaa bbbb cccc dddd eeee ffff gggg hhhh\n";
    EXPECT_EQ(textOf(head + paragraphs(8) + four),
              "p1||p2||p3||p4||p5||p6||p7||p8^aaaa bbbb cccc|dddd eeee ffff|gggg hhhh$");
    // A heading goes with the paragraph after it.
    EXPECT_EQ(textOf(head + paragraphs(8) + "@heading H\n" + "aaaa bbbb cccc dddd\n"),
              "p1||p2||p3||p4||p5||p6||p7||p8^*1*H*1*|aaaa bbbb cccc|dddd$");
}

// Seventeen lines of a long paragraph, then a blank and more: the blank would be the page's 18th
// line, so the page ends there and the next paragraph opens the next page.
TEST(ParseHelpSources, NeverKeepsABlankLineAsAPagesLastLine) {
    std::string seventeen;
    for (int i = 10; i < 27; ++i) {
        seventeen += "word" + std::to_string(i) + "xyz ";
    }
    const std::string text = textOf("@width 20\n@topic 1 T\n" + seventeen + "\n\nnext\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 16) << text;
    EXPECT_NE(text.find("word26xyz^next$"), std::string::npos) << text;
}

TEST(ParseHelpSources, ABlockLongerThanAPageFlowsAcrossIt) {
    // Twenty words of nine letters: one a line at 16 columns, so twenty lines, more than a page.
    std::string words;
    for (int i = 10; i < 30; ++i) {
        words += "word" + std::to_string(i) + "xyz ";
    }
    std::string text = textOf("@width 20\n@topic 1 T\nintro\n\n" + words + "\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 21) << text;
    EXPECT_EQ(text.find('^'), std::string::npos) << "the window's layout ends the page: " << text;
}

struct RefusalCase {
    const char* what;
    std::string source;
    std::string error;
};

TEST(ParseHelpSources, RefusesMalformedSourcesNamingFileAndLine) {
    const RefusalCase cases[] = {
        {"text before any topic", "hello\n", "t.txt:1: text before the first @topic"},
        {"an unknown directive", "@topic 1 A\n@colour red\n",
         "t.txt:2: unknown or malformed directive @colour"},
        {"@index with words after it", "@topic 1 A\n@index now\nx\n",
         "t.txt:2: unknown or malformed directive @index"},
        {"a topic number of 0", "@topic 0 A\nx\n",
         "t.txt:1: @topic needs a topic number from 1 to 10923"},
        {"a topic number above the limit", "@topic 10924 A\nx\n",
         "t.txt:1: @topic needs a topic number"},
        {"no number", "@topic A\nx\n", "t.txt:1: @topic needs a topic number"},
        {"a topic twice", "@topic 1 A\nx\n@topic 1 B\ny\n", "t.txt:3: topic 1 is also at t.txt:1"},
        {"a topic without text", "@topic 1 A\n\n", "t.txt:1: topic 1 has no text"},
        {"a cross-reference to a missing topic", "@topic 1 A\nsee\n{two|2}\n",
         "t.txt:3: a cross-reference to topic 2, which does not exist"},
        {"the index without an indexed topic", "@topic 1 A\n{index|0}\n",
         "t.txt:2: a cross-reference to the topic index, but no topic is in it"},
        {"a cross-reference without its target", "@topic 1 A\n{two}\n",
         "t.txt:2: a cross-reference needs |topic}"},
        {"a cross-reference with a bad target", "@topic 1 A\n{two|x}\n",
         "t.txt:2: a cross-reference ends with |topic number}"},
        {"an empty cross-reference", "@topic 1 A\n{|1}\n",
         "t.txt:2: a cross-reference needs a visible text"},
        {"an attribute not closed", "@topic 1 A\nx\n{2:open\n\nmore\n",
         "t.txt:3: {2: is not closed"},
        {"a brace closing nothing", "@topic 1 A\nx }\n", "t.txt:2: } closes nothing"},
        {"an attribute inside another", "@topic 1 A\n{1:a\n{2:b}}\n",
         "t.txt:3: {2: inside the attribute opened on line 2"},
        {"an attribute inside a heading", "@topic 1 A\n@heading The {2:method}\nx\n",
         "t.txt:2: @heading cannot hold {1:, {2: or {3:"},
        {"an attribute opened in a heading", "@topic 1 A\n@heading The {1:method\nx}\n",
         "t.txt:2: @heading cannot hold {1:, {2: or {3:"},
        {"a verbatim line too wide", "@width 20\n@topic 1 A\n| 12345678901234567\n",
         "t.txt:3: the line is wider than the text width of 16"},
        {"a word too wide", "@width 20\n@topic 1 A\nshort\nabcdefghijklmnopq\n",
         "t.txt:4: a word of 17 columns does not fit the text width of 16"},
        {"a character outside code page 437", "@topic 1 A\nfive €\n",
         "t.txt:2: character U+20AC cannot be shown"},
        {"a symbol that is a text code", "@topic 1 A\nlove ♥\n",
         "t.txt:2: character U+2665 cannot be shown"},
        {"an escaped line break", "@topic 1 A\nx \\x0D\n", "t.txt:2: \\x0D is a control code"},
        {"a tab", "@topic 1 A\nx\ty\n", "t.txt:2: character U+0009 cannot be shown"},
        {"malformed UTF-8", "@topic 1 A\nx \xC3\n", "t.txt:2: the line is not UTF-8"},
        {"an unknown escape", "@topic 1 A\n\\q\n", "t.txt:2: unknown escape \\q"},
        {"a width out of range", "@width 19\n@topic 1 A\nx\n",
         "t.txt:1: @width needs a window width from 20 to 80"},
        {"@width after a topic", "@topic 1 A\n@width 40\nx\n",
         "t.txt:2: @width belongs before the first @topic"},
        {"an indexed topic without a title", "@topic 1\n@index\nx\n",
         "t.txt:1: a topic in the index needs a title"},
    };
    for (const RefusalCase& c : cases) {
        std::string errors = errorsOf(parse(c.source));
        EXPECT_NE(errors.find(c.error), std::string::npos) << c.what << "\n got: " << errors;
    }
}

TEST(ParseHelpSources, NamesTheFileOfACrossFileFault) {
    ParsedSources parsed = parseHelpSources(
        {{"a.txt", "@width 40\n@topic 1 A\nx\n"}, {"b.txt", "@width 60\n@topic 1 B\n{a|7}\n"}});
    std::string errors = errorsOf(parsed);
    EXPECT_NE(errors.find("b.txt:1: @width differs from the width set before"), std::string::npos)
        << errors;
    EXPECT_NE(errors.find("b.txt:2: topic 1 is also at a.txt:2"), std::string::npos) << errors;
    EXPECT_NE(errors.find("b.txt:3: a cross-reference to topic 7"), std::string::npos) << errors;
}

TEST(WriteHelpFile, RefusesTitlesTooLongForTheIndex) {
    ParsedSources parsed = parse("@width 20\n@topic 1 Seventeen letters\n@index\nx\n");
    ASSERT_TRUE(parsed.errors.empty()) << errorsOf(parsed);
    auto written = writeHelpFile(parsed.source);
    ASSERT_TRUE(std::holds_alternative<SourceError>(written));
    EXPECT_EQ(std::get<SourceError>(written).text(),
              "t.txt:2: the title is too long for the topic index");
}

TEST(ChooseCommonChars, TakesTheMostFrequentBytesFirst) {
    CompiledTopic topic;
    topic.text = {'a', 'a', 'a', 'b', 'b', 'c', 0};
    CommonChars common = chooseCommonChars({topic});
    EXPECT_EQ(common[0], 'a');
    EXPECT_EQ(common[1], 'b');
    EXPECT_EQ(common[2], 0) << "ties go to the smaller byte";
    EXPECT_EQ(common[3], 'c');
    EXPECT_EQ(common[15], 0);
}

TEST(EncodeText, DecodesBackThroughTheReader) {
    CommonChars common{' ', 'e'};
    EXPECT_EQ(encodeText({' ', 'e', 'A', 'e'}, common), (Bytes{0x10, 0x1F, 0x14}));
    Bytes decoded = {'e', 200, 0};
    Bytes stored = encodeText(decoded, common);
    // e, an escape for 200 (low half 8, high half 12), the end code (entry 2 of common is 0),
    // filler.
    EXPECT_EQ(stored, (Bytes{0xF1, 0xC8, 0x02})) << "an odd nibble count ends with a filler of 0";
    Bytes buffer(decoded.size() + 1 + stored.size());
    std::copy(stored.begin(), stored.end(), buffer.end() - static_cast<long>(stored.size()));
    auto length = help::decodeInPlace(buffer, stored.size(), common);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), decoded);
    EXPECT_EQ(*length, 4u) << "the filler decodes to one character after the end code";
}

// A source that uses every feature, long enough to need several pages.
std::string richSource() {
    std::string long1;
    for (int i = 0; i < 60; ++i) {
        long1 += "sentence " + std::to_string(i) + " of the long topic, ";
    }
    return "@width 60\n"
           "@topic 2 Second topic\n@index\nSecond {1:with} a reference {back|1} and {the "
           "index|0}.\n\n"
           "| Key    Effect\n| F1     help\n@page\nµ ± ≤ ≥ é ü ½ █ ░\n"
           "@topic 1 First topic\n@index\n@heading A heading\n" +
           long1 + "\n\n" + paragraphs(12) + "@topic 5 Not in the index\n{2:All} of it.\n";
}

class TempFile {
public:
    explicit TempFile(const std::string& name)
        : path_((std::filesystem::temp_directory_path() / (name + std::to_string(::getpid())))
                    .string()) {}
    ~TempFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }
    void write(const Bytes& bytes) const {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

private:
    std::string path_;
};

Bytes compileOrFail(const std::vector<SourceFile>& files) {
    ParsedSources parsed = parseHelpSources(files);
    EXPECT_TRUE(parsed.errors.empty()) << errorsOf(parsed);
    auto written = writeHelpFile(parsed.source);
    if (auto* error = std::get_if<SourceError>(&written)) {
        ADD_FAILURE() << error->text();
        return {};
    }
    return std::get<Bytes>(written);
}

TEST(WriteHelpFile, WritesAFileTheReaderTakes) {
    Bytes bytes = compileOrFail({{"rich.txt", richSource()}});
    auto opened = help::openHelpSource(std::make_unique<help::MemorySource>(bytes));
    ASSERT_EQ(opened.status, help::statusOpened);
    const help::HelpFileHeader& h = opened.file.header();
    EXPECT_EQ(h.topicCount, 5);
    EXPECT_EQ(h.indexCount, 2);
    EXPECT_EQ(h.windowWidth, 60);
    EXPECT_EQ(h.titleSize, 17);
    EXPECT_EQ(help::readTopicTitle(opened.file, 5), "Not in the index");
    EXPECT_EQ(help::readTopicTitle(opened.file, 3), "");
    EXPECT_FALSE(help::loadTopicText(opened.file, 3)) << "a number without a topic has no text";
    EXPECT_EQ(help::readIndexTables(opened.file)->topics, (std::vector<std::uint16_t>{2, 1}));
    // The buffer is the smallest that the safe rule allows: decoded text, filler and stored bytes.
    ParsedSources parsed = parse(richSource());
    std::size_t needed = 0;
    for (const CompiledTopic& topic : parsed.source.topics) {
        ASSERT_TRUE(help::loadTopicText(opened.file, topic.number)) << topic.number;
        EXPECT_EQ(Bytes(opened.file.topicText().begin(), opened.file.topicText().end()),
                  topic.text);
        std::size_t nibbles = 0;
        for (std::uint8_t b : topic.text) {
            auto end = h.commonChars.begin() + 15;
            nibbles += std::find(h.commonChars.begin(), end, b) != end ? 1 : 3;
        }
        needed = std::max(needed, topic.text.size() + nibbles % 2 + (nibbles + 1) / 2);
    }
    EXPECT_EQ(h.bufferSize, needed);
}

TEST(DumpHelpFile, CompilesBackToTheSameFile) {
    Bytes original = compileOrFail({{"rich.txt", richSource()}});
    TempFile file("varnok-dump-");
    file.write(original);
    DumpResult dump = dumpHelpFile(file.path());
    ASSERT_TRUE(dump.ok) << dump.text;
    EXPECT_NE(
        dump.text.find("@topic 2 Second topic\n@index\n| Second {1:with} a reference {back|1} and"),
        std::string::npos)
        << dump.text;
    EXPECT_NE(dump.text.find("| Key    Effect\n| F1     help\n@page\n| µ ± ≤ ≥ é ü ½ █ ░\n"),
              std::string::npos)
        << dump.text;
    EXPECT_EQ(compileOrFail({{"dump.txt", dump.text}}), original) << dump.text;
}

TEST(DumpHelpFile, ReportsAFileItCannotOpen) {
    TempFile file("varnok-dump-bad-");
    file.write(std::string("TPH1 and more than twenty-eight bytes"));
    DumpResult dump = dumpHelpFile(file.path());
    EXPECT_FALSE(dump.ok);
    EXPECT_EQ(dump.text, "Help file has invalid format");
}

// Runs the compiler itself; returns its exit status and what it wrote to stderr.
std::pair<int, std::string> runCompiler(const std::string& arguments) {
    TempFile errors("varnok-helpc-err-");
    std::string command =
        std::string(VARNOK_HELPC) + " " + arguments + " 2>" + errors.path() + " >/dev/null";
    int status = std::system(command.c_str());
    std::ifstream in(errors.path());
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

TEST(HelpCompiler, FailsWithFileAndLineAndWritesNothing) {
    TempFile source("varnok-bad-source-");
    source.write(std::string("@topic 1 A\nfine\n{broken|9}\n"));
    TempFile output("varnok-out-");
    auto [status, errors] = runCompiler("-o " + output.path() + " " + source.path());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors, source.path() + ":3: a cross-reference to topic 9, which does not exist\n");
    EXPECT_FALSE(std::filesystem::exists(output.path()));
}

TEST(HelpCompiler, CompilesAndDumps) {
    TempFile source("varnok-good-source-");
    source.write(richSource());
    TempFile output("varnok-out-");
    EXPECT_EQ(runCompiler("-o " + output.path() + " " + source.path()).first, 0);
    EXPECT_EQ(runCompiler("--dump " + output.path()).first, 0);
    EXPECT_EQ(runCompiler("--dump /nonexistent/vrnHELP.HLP"),
              std::make_pair(
                  1, std::string("/nonexistent/vrnHELP.HLP: Help file vrnhELP.HLP not found\n")));
    EXPECT_EQ(runCompiler("").first, 2);
}

} // namespace
} // namespace varnok::helpc
