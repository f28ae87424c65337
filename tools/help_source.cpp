// Parsing help sources: directives, paragraphs, verbatim lines, and the paging of each topic.
#include "help_source.hpp"

#include <algorithm>
#include <map>

namespace varnok::helpc {
namespace {

constexpr int maxTopicNumber = 10923;
constexpr std::size_t maxTitleLength = 254;

enum class BlockKind { Content, Blank, PageBreak, Heading };

struct Block {
    BlockKind kind = BlockKind::Content;
    std::vector<Bytes> lines;
    bool verbatim = false;
};

struct ReferenceAt {
    std::uint16_t target = 0;
    std::string file;
    int line = 0;
};

bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string trim(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::optional<int> parseNumber(const std::string& text) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// Lines of the topic, joined by line breaks, with a page break in place of the line break where a
// page is to end. A block that would straddle a page moves to the next one when it fits a page on
// its own; blank lines at a page's top or bottom are dropped.
class Pager {
public:
    explicit Pager(const std::vector<Block>& blocks) : blocks_(blocks) {}

    Bytes run() {
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            place(i);
        }
        dropTrailingBlanks();
        Bytes text;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) {
                text.push_back(separators_[i - 1]);
            }
            text.insert(text.end(), lines_[i].begin(), lines_[i].end());
        }
        text.push_back(0);
        return text;
    }

private:
    void place(std::size_t i) {
        const Block& block = blocks_[i];
        if (block.kind == BlockKind::PageBreak) {
            breakPage();
        } else if (block.kind == BlockKind::Blank) {
            // A blank line never stands at a page's top, nor as its last line: there it ends the
            // page instead.
            if (rows_ == pageLines - 1) {
                breakPage();
            } else if (rows_ > 0) {
                emit({}, true);
            }
        } else {
            int needed = static_cast<int>(block.lines.size()) +
                         (block.kind == BlockKind::Heading ? following(i) : 0);
            if (rows_ > 0 && rows_ + needed > pageLines && needed <= pageLines) {
                breakPage();
            }
            for (const Bytes& line : block.lines) {
                emit(line, false);
            }
        }
    }

    // The lines of the blank lines and the block after a heading, which stay on its page.
    int following(std::size_t i) const {
        int count = 0;
        for (std::size_t k = i + 1; k < blocks_.size(); ++k) {
            if (blocks_[k].kind == BlockKind::PageBreak) {
                break;
            }
            count += static_cast<int>(blocks_[k].lines.size()) +
                     (blocks_[k].kind == BlockKind::Blank ? 1 : 0);
            if (blocks_[k].kind != BlockKind::Blank) {
                break;
            }
        }
        return count;
    }

    void emit(const Bytes& line, bool blank) {
        if (!lines_.empty()) {
            separators_.push_back(pageBreakPending_ ? 12 : 13);
        }
        pageBreakPending_ = false;
        lines_.push_back(line);
        blank_.push_back(blank);
        rows_ = (rows_ + 1) % pageLines;
    }

    void breakPage() {
        dropTrailingBlanks();
        pageBreakPending_ = !lines_.empty();
        rows_ = 0;
    }

    void dropTrailingBlanks() {
        while (!lines_.empty() && blank_.back()) {
            lines_.pop_back();
            blank_.pop_back();
            if (!separators_.empty()) {
                separators_.pop_back();
            }
        }
    }

    const std::vector<Block>& blocks_;
    std::vector<Bytes> lines_;
    std::vector<bool> blank_;
    Bytes separators_;
    int rows_ = 0;
    bool pageBreakPending_ = false;
};

class FileParser {
public:
    FileParser(const SourceFile& file, int width, ParsedSources& result,
               std::vector<ReferenceAt>& references)
        : file_(file), width_(width), result_(result), references_(references) {}

    void run() {
        std::vector<std::string> lines = splitLines(file_.text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            line(lines[i], static_cast<int>(i) + 1);
        }
        finishTopic();
    }

private:
    void error(int line, std::string message) {
        result_.errors.push_back({file_.name, line, std::move(message)});
    }

    void line(const std::string& text, int number) {
        if (!text.empty() && text[0] == '#') {
            return;
        }
        if (!text.empty() && text[0] == '@') {
            directive(text, number);
        } else if (isBlank(text)) {
            flushParagraph();
            if (topic_) {
                blocks_.push_back({BlockKind::Blank, {}, false});
            }
        } else if (!topic_) {
            error(number, "text before the first @topic");
        } else if (text[0] == '|') {
            flushParagraph();
            verbatim(text.substr(text.size() > 1 && text[1] == ' ' ? 2 : 1), number);
        } else {
            addToParagraph(text, number);
        }
    }

    void directive(const std::string& text, int number) {
        std::size_t space = text.find(' ');
        std::string name = text.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : trim(text.substr(space));
        if (name == "@topic") {
            startTopic(rest, number);
        } else if (name == "@width") {
            if (topic_) {
                error(number, "@width belongs before the first @topic");
            }
        } else if (!topic_) {
            error(number, name + " before the first @topic");
        } else if (name == "@index" && rest.empty()) {
            topic_->inIndex = true;
        } else if (name == "@page" && rest.empty()) {
            flushParagraph();
            blocks_.push_back({BlockKind::PageBreak, {}, false});
        } else if (name == "@heading" && !rest.empty()) {
            flushParagraph();
            heading(rest, number);
        } else {
            error(number, "unknown or malformed directive " + name);
        }
    }

    void startTopic(const std::string& rest, int number) {
        finishTopic();
        std::size_t space = rest.find(' ');
        std::optional<int> topic = parseNumber(rest.substr(0, space));
        if (!topic || *topic < 1 || *topic > maxTopicNumber) {
            error(number,
                  "@topic needs a topic number from 1 to " + std::to_string(maxTopicNumber));
            return;
        }
        CompiledTopic started;
        started.number = static_cast<std::uint16_t>(*topic);
        started.file = file_.name;
        started.line = number;
        if (space != std::string::npos) {
            started.title = title(trim(rest.substr(space)), number);
        }
        topic_ = started;
        blocks_.clear();
        state_ = {};
    }

    std::string title(const std::string& text, int number) {
        std::string shown;
        auto chars = decodeUtf8(text, number);
        for (const SourceChar& c : chars.value_or(std::vector<SourceChar>{})) {
            std::optional<std::uint8_t> b = cp437Of(c.ch);
            if (!b || *b < 0x20) {
                error(number, "the title holds a character that cannot be shown");
                return {};
            }
            shown.push_back(static_cast<char>(*b));
        }
        if (!chars) {
            error(number, "the title is not UTF-8");
        } else if (shown.size() > maxTitleLength) {
            error(number,
                  "the title is longer than " + std::to_string(maxTitleLength) + " characters");
        }
        return shown;
    }

    std::optional<std::vector<Piece>> pieces(const std::vector<SourceChar>& chars) {
        std::vector<Piece> out;
        std::vector<PendingReference> found;
        if (auto failure = parseInline(chars, state_, out, found)) {
            error(failure->line, failure->message);
            return std::nullopt;
        }
        for (const PendingReference& ref : found) {
            references_.push_back({ref.target, file_.name, ref.line});
        }
        return out;
    }

    std::optional<std::vector<Piece>> piecesOfLine(const std::string& text, int number) {
        auto chars = decodeUtf8(text, number);
        if (!chars) {
            error(number, "the line is not UTF-8");
            return std::nullopt;
        }
        return pieces(*chars);
    }

    void verbatim(const std::string& text, int number) {
        auto out = piecesOfLine(text, number);
        if (!out) {
            return;
        }
        if (visibleWidth(*out) > width_ - 4) {
            error(number, "the line is wider than the text width of " + std::to_string(width_ - 4));
            return;
        }
        if (blocks_.empty() || !blocks_.back().verbatim) {
            blocks_.push_back({BlockKind::Content, {}, true});
        }
        blocks_.back().lines.push_back(bytesOf(*out));
    }

    void heading(const std::string& text, int number) {
        if (state_.openAttribute != 0) {
            error(number, "@heading inside an attribute opened on line " +
                              std::to_string(state_.openedOnLine));
            return;
        }
        const auto before = state_;
        auto out = piecesOfLine(text, number);
        if (!out) {
            return;
        }
        if (visibleWidth(*out) > width_ - 4) {
            error(number,
                  "the heading is wider than the text width of " + std::to_string(width_ - 4));
            return;
        }
        Bytes body = bytesOf(*out);
        // A heading shows in special attribute 1 already, and attributes do not nest: a {1:, {2:
        // or {3: in it would switch the heading's own attribute off part-way.
        if (std::any_of(body.begin(), body.end(),
                        [](std::uint8_t b) { return b >= 1 && b <= 3; })) {
            error(number, "@heading cannot hold {1:, {2: or {3:; a heading is special attribute 1");
            state_ = before;
            return;
        }
        Bytes line{1};
        line.insert(line.end(), body.begin(), body.end());
        line.push_back(1);
        blocks_.push_back({BlockKind::Heading, {line}, false});
    }

    void addToParagraph(const std::string& text, int number) {
        auto chars = decodeUtf8(text, number);
        if (!chars) {
            error(number, "the line is not UTF-8");
            return;
        }
        if (!paragraph_.empty()) {
            paragraph_.push_back({' ', number});
        }
        paragraph_.insert(paragraph_.end(), chars->begin(), chars->end());
    }

    void flushParagraph() {
        if (paragraph_.empty()) {
            return;
        }
        std::vector<SourceChar> chars = std::move(paragraph_);
        paragraph_.clear();
        auto out = pieces(chars);
        Block block{BlockKind::Content, {}, false};
        if (!out) {
            return;
        }
        if (auto failure = wrapPieces(*out, width_ - 4, block.lines)) {
            error(failure->line, failure->message);
            return;
        }
        blocks_.push_back(std::move(block));
    }

    void finishTopic() {
        flushParagraph();
        if (!topic_) {
            return;
        }
        if (state_.openAttribute != 0) {
            error(state_.openedOnLine,
                  "{" + std::to_string(state_.openAttribute) + ": is not closed");
        }
        topic_->text = Pager(blocks_).run();
        if (topic_->text.size() == 1) {
            error(topic_->line, "topic " + std::to_string(topic_->number) + " has no text");
        }
        result_.source.topics.push_back(std::move(*topic_));
        topic_.reset();
    }

    const SourceFile& file_;
    int width_;
    ParsedSources& result_;
    std::vector<ReferenceAt>& references_;
    std::optional<CompiledTopic> topic_;
    std::vector<Block> blocks_;
    std::vector<SourceChar> paragraph_;
    InlineState state_;
};

// The @width lines of every file: one value for the whole help file.
int windowWidthOf(const std::vector<SourceFile>& files, std::vector<SourceError>& errors) {
    std::optional<int> width;
    for (const SourceFile& file : files) {
        std::vector<std::string> lines = splitLines(file.text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind("@width", 0) != 0 || (lines[i].size() > 6 && lines[i][6] != ' ')) {
                continue;
            }
            std::optional<int> value = parseNumber(trim(lines[i].substr(6)));
            int line = static_cast<int>(i) + 1;
            if (!value || *value < 20 || *value > 80) {
                errors.push_back({file.name, line, "@width needs a window width from 20 to 80"});
            } else if (width && *width != *value) {
                errors.push_back({file.name, line, "@width differs from the width set before"});
            } else {
                width = value;
            }
        }
    }
    return width.value_or(defaultWindowWidth);
}

void checkTopics(ParsedSources& result, const std::vector<ReferenceAt>& references) {
    std::map<std::uint16_t, const CompiledTopic*> byNumber;
    bool anyIndexed = false;
    for (const CompiledTopic& topic : result.source.topics) {
        auto [at, inserted] = byNumber.emplace(topic.number, &topic);
        if (!inserted) {
            result.errors.push_back({topic.file, topic.line,
                                     "topic " + std::to_string(topic.number) + " is also at " +
                                         at->second->file + ":" +
                                         std::to_string(at->second->line)});
        }
        if (topic.inIndex && topic.title.empty()) {
            result.errors.push_back({topic.file, topic.line, "a topic in the index needs a title"});
        }
        anyIndexed = anyIndexed || topic.inIndex;
    }
    for (const ReferenceAt& ref : references) {
        if (ref.target == 0 && !anyIndexed) {
            result.errors.push_back(
                {ref.file, ref.line,
                 "a cross-reference to the topic index, but no topic is in it"});
        } else if (ref.target != 0 && byNumber.count(ref.target) == 0) {
            result.errors.push_back({ref.file, ref.line,
                                     "a cross-reference to topic " + std::to_string(ref.target) +
                                         ", which does not exist"});
        }
    }
    if (result.source.topics.empty() && result.errors.empty()) {
        result.errors.push_back({"(sources)", 0, "no topic at all"});
    }
}

} // namespace

ParsedSources parseHelpSources(const std::vector<SourceFile>& files) {
    ParsedSources result;
    result.source.windowWidth = windowWidthOf(files, result.errors);
    std::vector<ReferenceAt> references;
    for (const SourceFile& file : files) {
        FileParser(file, result.source.windowWidth, result, references).run();
    }
    checkTopics(result, references);
    return result;
}

} // namespace varnok::helpc
