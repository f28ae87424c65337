// Inline markup of help sources: UTF-8 to code page 437, escapes, {n:attributes},
// {cross|references}.
#include "help_inline.hpp"

#include "charset/cp437.hpp"
#include "help/help_file.hpp"

#include <unordered_map>

namespace varnok::helpc {
namespace {

// Bytes with a meaning of their own in help text can never be written as characters.
using help::textCode::isCode;

std::string hex(char32_t ch) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) {
        text.push_back(digits[(ch >> shift) & 15]);
    }
    return "U+" + text;
}

std::optional<int> hexDigit(char32_t ch) {
    if (ch >= '0' && ch <= '9') {
        return static_cast<int>(ch - '0');
    }
    if (ch >= 'a' && ch <= 'f') {
        return static_cast<int>(ch - 'a' + 10);
    }
    if (ch >= 'A' && ch <= 'F') {
        return static_cast<int>(ch - 'A' + 10);
    }
    return std::nullopt;
}

bool isPunctuation(char32_t ch) {
    return ch < 0x80 && ch > 0x20 && !(ch >= '0' && ch <= '9') && !(ch >= 'a' && ch <= 'z') &&
           !(ch >= 'A' && ch <= 'Z');
}

// Reads the characters of one cross-reference or character run; `at` is moved past what is read.
class InlineParser {
public:
    InlineParser(const std::vector<SourceChar>& chars, InlineState& state, std::vector<Piece>& out,
                 std::vector<PendingReference>& references)
        : chars_(chars), state_(state), out_(out), references_(references) {}

    std::optional<InlineError> run() {
        while (at_ < chars_.size() && !error_) {
            step();
        }
        return error_;
    }

private:
    void fail(int line, std::string message) {
        if (!error_) {
            error_ = InlineError{line, std::move(message)};
        }
    }

    bool peek(std::size_t offset, char32_t ch) const {
        return at_ + offset < chars_.size() && chars_[at_ + offset].ch == ch;
    }

    void step() {
        const SourceChar& c = chars_[at_];
        if (c.ch == '{' && at_ + 2 < chars_.size() && chars_[at_ + 1].ch >= '1' &&
            chars_[at_ + 1].ch <= '3' && chars_[at_ + 2].ch == ':') {
            openAttribute(static_cast<int>(chars_[at_ + 1].ch - '0'), c.line);
            at_ += 3;
        } else if (c.ch == '{') {
            ++at_;
            crossReference(c.line);
        } else if (c.ch == '}') {
            ++at_;
            closeAttribute(c.line);
        } else if (auto b = character(false)) {
            out_.push_back({*b, true, *b == ' ', c.line});
        }
    }

    void openAttribute(int attribute, int line) {
        if (state_.openAttribute != 0) {
            fail(line, "{" + std::to_string(attribute) + ": inside the attribute opened on line " +
                           std::to_string(state_.openedOnLine));
            return;
        }
        state_.openAttribute = attribute;
        state_.openedOnLine = line;
        out_.push_back({static_cast<std::uint8_t>(attribute), false, false, line});
    }

    void closeAttribute(int line) {
        if (state_.openAttribute == 0) {
            fail(line, "} closes nothing");
            return;
        }
        out_.push_back({static_cast<std::uint8_t>(state_.openAttribute), false, false, line});
        state_.openAttribute = 0;
    }

    // One character of text (after an escape when there is one); moves past it.
    std::optional<std::uint8_t> character(bool inCrossReference) {
        const SourceChar& c = chars_[at_++];
        if (c.ch == '\\') {
            return escape(c.line);
        }
        if (inCrossReference && (c.ch == '{' || c.ch == '}')) {
            fail(c.line, "a cross-reference cannot hold braces; write \\{ or \\}");
            return std::nullopt;
        }
        std::optional<std::uint8_t> b = cp437Of(c.ch);
        if (!b || isCode(*b)) {
            fail(c.line, "character " + hex(c.ch) + " cannot be shown in help text");
            return std::nullopt;
        }
        return b;
    }

    std::optional<std::uint8_t> escape(int line) {
        if (at_ >= chars_.size()) {
            fail(line, "\\ at the end of the line");
            return std::nullopt;
        }
        char32_t ch = chars_[at_++].ch;
        if (ch == 'x') {
            auto high = at_ < chars_.size() ? hexDigit(chars_[at_].ch) : std::nullopt;
            auto low = at_ + 1 < chars_.size() ? hexDigit(chars_[at_ + 1].ch) : std::nullopt;
            if (!high || !low) {
                fail(line, "\\x needs two hexadecimal digits");
                return std::nullopt;
            }
            at_ += 2;
            auto b = static_cast<std::uint8_t>(*high * 16 + *low);
            if (isCode(b)) {
                static const char hex[] = "0123456789ABCDEF";
                fail(line, std::string("\\x") + hex[b >> 4] + hex[b & 15] +
                               " is a control code, not a character");
                return std::nullopt;
            }
            return b;
        }
        if (!isPunctuation(ch)) {
            fail(line, "unknown escape \\" + std::string(ch < 0x80 ? 1 : 0, static_cast<char>(ch)));
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(ch);
    }

    // After the "{": visible text, "|", the target topic number, "}".
    void crossReference(int line) {
        std::vector<Piece> visible;
        while (at_ < chars_.size() && !error_ && chars_[at_].ch != '|') {
            int charLine = chars_[at_].line;
            if (chars_[at_].ch == '}') {
                fail(line, "a cross-reference needs |topic}");
                return;
            }
            if (auto b = character(true)) {
                visible.push_back({*b, true, false, charLine});
            }
        }
        if (error_) {
            return;
        }
        if (at_ >= chars_.size() || visible.empty()) {
            fail(line, visible.empty() ? "a cross-reference needs a visible text"
                                       : "a cross-reference needs |topic}");
            return;
        }
        ++at_;
        std::uint32_t target = 0;
        std::size_t digits = 0;
        for (; at_ < chars_.size() && chars_[at_].ch >= '0' && chars_[at_].ch <= '9';
             ++at_, ++digits) {
            target = target * 10 + static_cast<std::uint32_t>(chars_[at_].ch - '0');
            if (target > 65535) {
                break;
            }
        }
        if (digits == 0 || target > 65535 || !peek(0, '}')) {
            fail(line, "a cross-reference ends with |topic number}");
            return;
        }
        ++at_;
        emitReference(static_cast<std::uint16_t>(target), visible, line);
    }

    void emitReference(std::uint16_t target, const std::vector<Piece>& visible, int line) {
        references_.push_back({target, line});
        out_.push_back({4, false, false, line});
        out_.push_back({static_cast<std::uint8_t>(target & 0xFF), false, false, line});
        out_.push_back({static_cast<std::uint8_t>(target >> 8), false, false, line});
        out_.push_back({5, false, false, line});
        out_.insert(out_.end(), visible.begin(), visible.end());
        out_.push_back({5, false, false, line});
    }

    const std::vector<SourceChar>& chars_;
    InlineState& state_;
    std::vector<Piece>& out_;
    std::vector<PendingReference>& references_;
    std::size_t at_ = 0;
    std::optional<InlineError> error_;
};

// The words of a paragraph: the runs between breakable spaces, however many spaces stand there.
std::vector<std::vector<Piece>> splitWords(const std::vector<Piece>& pieces) {
    std::vector<std::vector<Piece>> words(1);
    for (const Piece& piece : pieces) {
        if (!piece.breakable) {
            words.back().push_back(piece);
        } else if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    return words;
}

} // namespace

std::optional<std::vector<SourceChar>> decodeUtf8(const std::string& text, int line) {
    std::vector<SourceChar> chars;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80         ? 0
                    : (lead >> 5) == 6  ? 1
                    : (lead >> 4) == 14 ? 2
                    : (lead >> 3) == 30 ? 3
                                        : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
            return std::nullopt;
        }
        char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            ch = (ch << 6) | (next & 0x3F);
        }
        chars.push_back({ch, line});
        i += static_cast<std::size_t>(extra) + 1;
    }
    return chars;
}

std::optional<InlineError> parseInline(const std::vector<SourceChar>& chars, InlineState& state,
                                       std::vector<Piece>& out,
                                       std::vector<PendingReference>& references) {
    return InlineParser(chars, state, out, references).run();
}

int visibleWidth(const std::vector<Piece>& pieces) {
    int width = 0;
    for (const Piece& piece : pieces) {
        width += piece.visible ? 1 : 0;
    }
    return width;
}

Bytes bytesOf(const std::vector<Piece>& pieces) {
    Bytes bytes;
    for (const Piece& piece : pieces) {
        bytes.push_back(piece.byte);
    }
    return bytes;
}

std::optional<InlineError> wrapPieces(const std::vector<Piece>& pieces, int width,
                                      std::vector<Bytes>& lines) {
    std::vector<Piece> line;
    int used = 0;
    for (const std::vector<Piece>& word : splitWords(pieces)) {
        int wordWidth = visibleWidth(word);
        if (word.empty()) {
            continue;
        }
        if (wordWidth > width) {
            return InlineError{word.front().line, "a word of " + std::to_string(wordWidth) +
                                                      " columns does not fit the text width of " +
                                                      std::to_string(width)};
        }
        if (wordWidth == 0 && !line.empty()) {
            line.insert(line.end(), word.begin(), word.end()); // codes stay with the word before
            continue;
        }
        if (!line.empty() && used + 1 + wordWidth > width) {
            lines.push_back(bytesOf(line));
            line.clear();
            used = 0;
        }
        if (!line.empty()) {
            line.push_back({' ', true, true, word.front().line});
            ++used;
        }
        line.insert(line.end(), word.begin(), word.end());
        used += wordWidth;
    }
    if (!line.empty()) {
        lines.push_back(bytesOf(line));
    }
    return std::nullopt;
}

} // namespace varnok::helpc
