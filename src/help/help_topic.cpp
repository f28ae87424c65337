// Reading one topic from the help file: its title, its decoded text and the topic index tables.
#include "help_file.hpp"

#include <new>

namespace varnok::help {
namespace {

std::uint64_t titleTableSize(const HelpFileHeader& h) {
    return std::uint64_t{h.topicCount} * h.titleSize;
}

std::uint64_t directoryOffset(const HelpFileHeader& h) { return headerSize + titleTableSize(h); }

std::uint64_t indexTableOffset(const HelpFileHeader& h) {
    return directoryOffset(h) + std::uint64_t{h.topicCount} * directoryEntrySize;
}

std::uint64_t tablesEnd(const HelpFileHeader& h) {
    return indexTableOffset(h) + std::uint64_t{h.topicCount} * 2;
}

// Reads exactly out.size() bytes; a short read counts as a failure.
bool readExactly(const ByteSource& source, std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    return source.readAt(offset, out, got) == 0 && got == out.size();
}

std::optional<std::vector<std::uint8_t>> readTable(const ByteSource& source, std::uint64_t offset,
                                                   std::uint64_t size) {
    try {
        std::vector<std::uint8_t> table(static_cast<std::size_t>(size));
        if (!readExactly(source, offset, table)) {
            return std::nullopt;
        }
        return table;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// A title record: the length byte, then that many characters; a length that overruns the record
// makes it broken.
std::optional<std::string> titleFromRecord(std::span<const std::uint8_t> record) {
    std::size_t length = record[0];
    if (length > record.size() - 1) {
        return std::nullopt;
    }
    return std::string(record.begin() + 1,
                       record.begin() + 1 + static_cast<std::ptrdiff_t>(length));
}

// The visible text of a cross-reference, from after its opening delimiter; returns the position
// after the closing delimiter, or nullopt when it never closes or holds a code it may not.
std::optional<std::size_t> skipVisibleText(std::span<const std::uint8_t> text, std::size_t at) {
    for (; at < text.size(); ++at) {
        std::uint8_t b = text[at];
        if (b == textCode::delimiter) {
            return at + 1;
        }
        if (b <= textCode::crossReference || b == textCode::pageBreak) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> decodeInPlace(std::span<std::uint8_t> buffer, std::size_t storedLength,
                                         const std::array<std::uint8_t, 16>& commonChars) {
    if (storedLength == 0 || storedLength > buffer.size()) {
        return std::nullopt;
    }
    const std::size_t storedStart = buffer.size() - storedLength;
    const std::size_t nibbles = storedLength * 2;
    std::size_t next = 0; // the next nibble to read
    std::size_t written = 0;
    auto nibble = [&](std::size_t n) {
        std::uint8_t b = buffer[storedStart + n / 2];
        return static_cast<std::uint8_t>(n % 2 == 0 ? b & 0x0F : b >> 4);
    };
    while (next < nibbles) {
        std::uint8_t n = nibble(next++);
        std::uint8_t ch = commonChars[n];
        if (n == 15) {
            // An escape: two more nibbles, low half first. A cut-off escape (and so a filler of
            // 15) is a broken text.
            if (nibbles - next < 2) {
                return std::nullopt;
            }
            std::uint8_t low = nibble(next++);
            std::uint8_t high = nibble(next++);
            ch = static_cast<std::uint8_t>(low | (high << 4));
        }
        // Only bytes whose both nibbles are read may be overwritten.
        if (written >= storedStart + next / 2) {
            return std::nullopt;
        }
        buffer[written++] = ch;
    }
    return written;
}

std::optional<std::size_t> checkTopicText(std::span<const std::uint8_t> text,
                                          std::uint32_t topicCount) {
    bool showsSomething = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::uint8_t b = text[at];
        if (b == textCode::end) {
            return showsSomething ? std::optional<std::size_t>(at + 1) : std::nullopt;
        }
        if (b == textCode::pageBreak) {
            ++at;
            continue;
        }
        showsSomething = true;
        if (b != textCode::crossReference) {
            ++at;
            continue;
        }
        // Code 4, two target bytes (any values), the opening delimiter, the text, the closing one.
        if (text.size() - at < 4 || text[at + 3] != textCode::delimiter) {
            return std::nullopt;
        }
        std::uint32_t target = text[at + 1] | (text[at + 2] << 8);
        if (target > topicCount) {
            return std::nullopt;
        }
        std::optional<std::size_t> after = skipVisibleText(text, at + 4);
        if (!after) {
            return std::nullopt;
        }
        at = *after;
    }
    return std::nullopt;
}

std::optional<std::string> readTopicTitle(const HelpFile& file, std::uint32_t topic) {
    const HelpFileHeader& h = file.header_;
    if (!file.isOpen() || topic == 0 || topic > h.topicCount) {
        return std::nullopt;
    }
    if (h.titleSize == 0) {
        return std::string();
    }
    std::array<std::uint8_t, 255> record{};
    std::span<std::uint8_t> bytes = std::span(record).first(h.titleSize);
    if (!readExactly(*file.source_, headerSize + std::uint64_t{topic - 1} * h.titleSize, bytes)) {
        return std::nullopt;
    }
    return titleFromRecord(bytes);
}

bool loadTopicText(HelpFile& file, std::uint32_t topic) {
    file.textLength_ = 0;
    file.loadedTopic_ = 0;
    const HelpFileHeader& h = file.header_;
    if (!readTopicTitle(file, topic)) {
        return false;
    }
    std::array<std::uint8_t, directoryEntrySize> entry{};
    if (!readExactly(*file.source_, directoryOffset(h) + std::uint64_t{topic - 1} * 6, entry)) {
        return false;
    }
    std::uint32_t textOffset =
        static_cast<std::uint32_t>(entry[0] | (entry[1] << 8) | (entry[2] << 16)) |
        (std::uint32_t{entry[3]} << 24);
    std::size_t storedLength = static_cast<std::size_t>(entry[4] | (entry[5] << 8));
    if (textOffset == noText || storedLength == 0 || storedLength > file.buffer_.size() ||
        textOffset < tablesEnd(h)) {
        return false;
    }
    std::span<std::uint8_t> buffer(file.buffer_);
    if (!readExactly(*file.source_, textOffset, buffer.last(storedLength))) {
        return false;
    }
    std::optional<std::size_t> decoded = decodeInPlace(buffer, storedLength, h.commonChars);
    if (!decoded) {
        return false;
    }
    std::optional<std::size_t> length = checkTopicText(buffer.first(*decoded), h.topicCount);
    if (!length) {
        return false;
    }
    file.textLength_ = *length;
    file.loadedTopic_ = static_cast<std::uint16_t>(topic);
    return true;
}

std::optional<HelpIndex> readIndexTables(const HelpFile& file) {
    if (!file.hasIndex()) {
        return std::nullopt;
    }
    const HelpFileHeader& h = file.header_;
    auto titles = readTable(*file.source_, headerSize, titleTableSize(h));
    auto entries = readTable(*file.source_, indexTableOffset(h), std::uint64_t{h.topicCount} * 2);
    if (!titles || !entries) {
        return std::nullopt;
    }
    HelpIndex index;
    for (std::size_t i = 0; i < h.indexCount; ++i) {
        std::uint16_t topic =
            static_cast<std::uint16_t>((*entries)[2 * i] | ((*entries)[2 * i + 1] << 8));
        if (topic == 0 || topic > h.topicCount) {
            return std::nullopt;
        }
        auto record = std::span<const std::uint8_t>(*titles).subspan(
            std::size_t{topic - 1u} * h.titleSize, h.titleSize);
        // A broken title shows as a blank entry; choosing it finds a topic that cannot be shown.
        index.topics.push_back(topic);
        index.labels.push_back(" " + titleFromRecord(record).value_or(""));
    }
    return index;
}

} // namespace varnok::help
