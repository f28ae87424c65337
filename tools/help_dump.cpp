// Printing a help file back as source: titles, index, pages, attributes and cross-references.
#include "help_dump.hpp"

#include "charset/cp437.hpp"
#include "help/help_file.hpp"

#include <algorithm>
#include <set>

namespace varnok::helpc {
namespace {

std::string utf8Of(std::uint8_t b) { return toUtf8(cp437ToUnicode(b)); }

std::string hexByte(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string("\\x") + digits[b >> 4] + digits[b & 15];
}

std::string escaped(std::uint8_t b) {
    if (b == '\\' || b == '{' || b == '}' || b == '|') {
        return std::string("\\") + static_cast<char>(b);
    }
    if (help::textCode::isCode(b)) {
        return hexByte(b); // a code where the format has no place for it
    }
    return utf8Of(b);
}

// Walks one decoded topic text and writes it as verbatim lines.
class TextDumper {
public:
    explicit TextDumper(std::span<const std::uint8_t> text) : text_(text) {}

    std::string run() {
        for (std::size_t at = 0; at < text_.size() && text_[at] != 0; ++at) {
            step(at);
        }
        endLine();
        return out_;
    }

private:
    void step(std::size_t& at) {
        std::uint8_t b = text_[at];
        if (b == 13) {
            endLine();
        } else if (b == 12) {
            endLine();
            out_ += "@page\n";
        } else if (b >= 1 && b <= 3) {
            attribute(b);
        } else if (b == 4 && at + 3 < text_.size() && text_[at + 3] == 5) {
            crossReference(at);
        } else {
            line_ += escaped(b);
        }
    }

    void attribute(std::uint8_t b) {
        if (open_ == b) {
            line_ += "}";
            open_ = 0;
        } else if (open_ == 0) {
            line_ += "{" + std::to_string(b) + ":";
            open_ = b;
        } else {
            line_ += hexByte(b);
        }
    }

    void crossReference(std::size_t& at) {
        unsigned target = text_[at + 1] | (text_[at + 2] << 8);
        std::string visible;
        std::size_t k = at + 4;
        for (; k < text_.size() && text_[k] != 5 && text_[k] != 0; ++k) {
            visible += escaped(text_[k]);
        }
        line_ += "{" + visible + "|" + std::to_string(target) + "}";
        at = k < text_.size() && text_[k] == 5 ? k : k - 1;
    }

    void endLine() {
        out_ += line_.empty() ? "|\n" : "| " + line_ + "\n";
        line_.clear();
    }

    std::span<const std::uint8_t> text_;
    std::string out_;
    std::string line_;
    std::uint8_t open_ = 0;
};

std::string titleText(const std::string& title) {
    std::string text;
    for (char c : title) {
        text += utf8Of(static_cast<std::uint8_t>(c));
    }
    return text;
}

std::string headerComment(const help::HelpFileHeader& h) {
    std::string common;
    for (int i = 0; i < 15; ++i) {
        common +=
            hexByte(h.commonChars[static_cast<std::size_t>(i)]).substr(2) + (i < 14 ? " " : "");
    }
    return "# topicCount " + std::to_string(h.topicCount) + ", bufferSize " +
           std::to_string(h.bufferSize) + ", indexCount " + std::to_string(h.indexCount) +
           ", titleSize " + std::to_string(h.titleSize) + "\n# commonChars " + common +
           "\n@width " + std::to_string(h.windowWidth) + "\n";
}

std::string dumpTopic(help::HelpFile& file, std::uint16_t topic, bool inIndex) {
    std::optional<std::string> title = help::readTopicTitle(file, topic);
    if (!title || !help::loadTopicText(file, topic)) {
        return "\n# topic " + std::to_string(topic) + " has no text or cannot be shown\n";
    }
    std::string out = "\n@topic " + std::to_string(topic);
    out += title->empty() ? "\n" : " " + titleText(*title) + "\n";
    out += inIndex ? "@index\n" : "";
    return out + TextDumper(file.topicText()).run();
}

} // namespace

DumpResult dumpHelpFile(const std::string& path) {
    help::OpenedHelpFile opened = help::openHelpFile(path, help::SearchPlaces{});
    if (opened.status != help::statusOpened) {
        return {false, help::openFailureMessage(opened.status)};
    }
    help::HelpFile& file = opened.file;
    std::string out = headerComment(file.header());
    // The index's topics first, in its order, so that compiling the dump lists them the same way.
    std::vector<std::uint16_t> order;
    std::set<std::uint16_t> indexed;
    if (auto index = help::readIndexTables(file)) {
        for (std::uint16_t topic : index->topics) {
            if (indexed.insert(topic).second) {
                order.push_back(topic);
            }
        }
    }
    for (std::uint32_t topic = 1; topic <= file.topicCount(); ++topic) {
        if (indexed.count(static_cast<std::uint16_t>(topic)) == 0) {
            order.push_back(static_cast<std::uint16_t>(topic));
        }
    }
    for (std::uint16_t topic : order) {
        out += dumpTopic(file, topic, indexed.count(topic) != 0);
    }
    return {true, out};
}

} // namespace varnok::helpc
