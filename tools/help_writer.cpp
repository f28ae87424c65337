// Writing the binary help file: header, title table, topic directory, index table and stored texts.
#include "help_writer.hpp"

#include "help/help_file.hpp"

#include <algorithm>
#include <map>

namespace varnok::helpc {
namespace {

// Turns parsed topics into the complete help file as one byte buffer, with the checks on sizes
// done before the first byte is appended. writeHelpFile orders the topics, derives the table
// sizes, picks the common bytes and has each text packed into nibbles against them. The sections
// are then appended to the same growing buffer, and their order matters: the directory works out
// absolute text offsets from the buffer's size at that moment. Numbers go out low byte first,
// whatever the host's byte order.
void putWord(Bytes& out, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// The pointers refer into source.topics, so the source must outlive them and stay unmodified.
// shapeOf relies on the order, taking the highest number from the last element.
std::vector<const CompiledTopic*> byNumber(const HelpSource& source) {
    std::vector<const CompiledTopic*> topics;
    for (const CompiledTopic& topic : source.topics) {
        topics.push_back(&topic);
    }
    std::sort(topics.begin(), topics.end(),
              [](const CompiledTopic* a, const CompiledTopic* b) { return a->number < b->number; });
    return topics;
}

// What the reader needs of the texts: the stored bytes and a buffer in which decoding in place
// can never overtake them (the decoded length, filler included, plus the stored length).
struct StoredTexts {
    // Iteration runs in ascending topic number, the order in which appendDirectory hands out
    // offsets.
    std::map<std::uint16_t, Bytes> stored;
    std::size_t bufferSize = 1;
};

std::variant<StoredTexts, SourceError> storeTexts(const HelpSource& source,
                                                  const CommonChars& common) {
    StoredTexts texts;
    for (const CompiledTopic& topic : source.topics) {
        Bytes stored = encodeText(topic.text, common);
        // Only the parity matters: an odd count means that encodeText adds a filler nibble, which
        // decodes to one extra character. Two common bytes and one other give 1 + 1 + 3 = 5
        // nibbles, so 3 stored bytes, 3 + 1 decoded ones, and 7 needed.
        std::size_t nibbles = 0;
        for (std::uint8_t b : topic.text) {
            nibbles +=
                std::find(common.begin(), common.begin() + 15, b) != common.begin() + 15 ? 1 : 3;
        }
        std::size_t decoded = topic.text.size() + (nibbles % 2);
        std::size_t needed = decoded + stored.size();
        // The header holds the buffer size in 16 bits. The stored length is part of this sum, so
        // it fits its own 16-bit directory field too.
        if (needed > 65535) {
            return SourceError{topic.file, topic.line,
                               "topic " + std::to_string(topic.number) +
                                   " is too long for the help file"};
        }
        // The largest single topic decides, not the sum of them.
        texts.bufferSize = std::max(texts.bufferSize, needed);
        texts.stored[topic.number] = std::move(stored);
    }
    return texts;
}

// The widest indexed title only supplies the file and line of the error; the test itself uses
// titleSize. If no topic is in the index, nothing is checked.
std::optional<SourceError> checkIndexFits(const HelpSource& source, int titleSize) {
    const CompiledTopic* widest = nullptr;
    for (const CompiledTopic& topic : source.topics) {
        if (topic.inIndex && (!widest || topic.title.size() > widest->title.size())) {
            widest = &topic;
        }
    }
    if (widest && help::indexColumnsFor(2, source.windowWidth, titleSize) == 0) {
        return SourceError{widest->file, widest->line, "the title is too long for the topic index"};
    }
    return std::nullopt;
}

// The sizes that the header and the tables follow from.
struct FileShape {
    std::size_t topicCount = 0;
    int titleSize = 0;
    std::vector<std::uint16_t> index; // in source order
};

FileShape shapeOf(const HelpSource& source, const std::vector<const CompiledTopic*>& topics) {
    FileShape shape;
    // This is the highest number, not how many topics exist: topics 1, 2 and 5 give 5, and the
    // tables carry empty entries for 3 and 4.
    shape.topicCount = topics.empty() ? 0 : topics.back()->number;
    std::size_t longestTitle = 0;
    for (const CompiledTopic& topic : source.topics) {
        longestTitle = std::max(longestTitle, topic.title.size());
        if (topic.inIndex) {
            shape.index.push_back(topic.number);
        }
    }
    // The extra byte holds the title's length. With no title text at all the size is 0 and
    // appendTitles writes no table.
    shape.titleSize = longestTitle == 0 ? 0 : static_cast<int>(longestTitle) + 1;
    return shape;
}

void appendHeader(Bytes& out, const FileShape& shape, std::size_t bufferSize, int windowWidth,
                  const CommonChars& common) {
    out.insert(out.end(), {'T', 'P', 'H', '2'});
    putWord(out, static_cast<std::uint32_t>(shape.topicCount), 2);
    putWord(out, static_cast<std::uint32_t>(bufferSize), 2);
    putWord(out, static_cast<std::uint32_t>(shape.index.size()), 2);
    out.push_back(static_cast<std::uint8_t>(shape.titleSize));
    out.push_back(static_cast<std::uint8_t>(windowWidth));
    out.insert(out.end(), common.begin(), common.end());
}

// One record per topic number; a number without a topic gets an empty title.
void appendTitles(Bytes& out, const FileShape& shape,
                  const std::vector<const CompiledTopic*>& topics) {
    std::map<std::uint16_t, const CompiledTopic*> present;
    for (const CompiledTopic* topic : topics) {
        present[topic->number] = topic;
    }
    for (std::size_t number = 1; number <= shape.topicCount && shape.titleSize > 0; ++number) {
        // Records have a fixed size, zero-padded, so a title's place follows from its number. With
        // titleSize 6, "Help" becomes the length 4, the four letters and one 0.
        Bytes record(static_cast<std::size_t>(shape.titleSize), 0);
        if (auto hit = present.find(static_cast<std::uint16_t>(number)); hit != present.end()) {
            record[0] = static_cast<std::uint8_t>(hit->second->title.size());
            std::copy(hit->second->title.begin(), hit->second->title.end(), record.begin() + 1);
        }
        out.insert(out.end(), record.begin(), record.end());
    }
}

// The texts follow the directory and the index table, in topic order.
void appendDirectory(Bytes& out, const FileShape& shape, const StoredTexts& texts) {
    // At this point out ends where the directory begins. Each topic number takes one directory
    // entry plus a 2-byte index slot, and directoryEntrySize has to equal the 4 + 2 bytes written
    // below or every offset is wrong.
    std::size_t textAt = out.size() + shape.topicCount * (help::directoryEntrySize + 2);
    for (std::size_t number = 1; number <= shape.topicCount; ++number) {
        auto hit = texts.stored.find(static_cast<std::uint16_t>(number));
        // A gap in the numbering still takes an entry, but textAt stays where it is because no
        // bytes will be stored for it.
        if (hit == texts.stored.end()) {
            putWord(out, help::noText, 4);
            putWord(out, 0, 2);
            continue;
        }
        putWord(out, static_cast<std::uint32_t>(textAt), 4);
        putWord(out, static_cast<std::uint32_t>(hit->second.size()), 2);
        textAt += hit->second.size();
    }
}

} // namespace

CommonChars chooseCommonChars(const std::vector<CompiledTopic>& topics) {
    std::array<std::size_t, 256> counts{};
    for (const CompiledTopic& topic : topics) {
        for (std::uint8_t b : topic.text) {
            ++counts[b];
        }
    }
    std::array<std::uint8_t, 256> order{};
    for (int b = 0; b < 256; ++b) {
        order[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
    }
    // The sort must be stable: order starts out ascending, which is what settles ties in favour of
    // the smaller byte. With fewer than fifteen distinct bytes in use, the lowest unused ones fill
    // the remaining places.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint8_t a, std::uint8_t b) { return counts[a] > counts[b]; });
    CommonChars common{};
    std::copy_n(order.begin(), 15, common.begin());
    return common;
}

Bytes encodeText(const Bytes& decoded, const CommonChars& common) {
    Bytes nibbles;
    for (std::uint8_t b : decoded) {
        // The search stops before entry 15. Matching the 0 there would turn a zero byte into
        // nibble 15, which is the escape.
        auto hit = std::find(common.begin(), common.begin() + 15, b);
        if (hit != common.begin() + 15) {
            nibbles.push_back(static_cast<std::uint8_t>(hit - common.begin()));
        } else {
            // If 'e' is entry 0 and 'Z' (0x5A) is not common, "eZ" gives the nibbles 0, 15, 10, 5
            // and is stored as F0 5A.
            nibbles.push_back(15);
            nibbles.push_back(static_cast<std::uint8_t>(b & 0x0F));
            nibbles.push_back(static_cast<std::uint8_t>(b >> 4));
        }
    }
    if (nibbles.size() % 2 != 0) {
        nibbles.push_back(0); // the filler: never 15, which would read as a cut-off escape
    }
    Bytes stored;
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        stored.push_back(static_cast<std::uint8_t>(nibbles[i] | (nibbles[i + 1] << 4)));
    }
    return stored;
}

std::variant<Bytes, SourceError> writeHelpFile(const HelpSource& source) {
    std::vector<const CompiledTopic*> topics = byNumber(source);
    FileShape shape = shapeOf(source, topics);
    // An empty source gives a product of 0, so topics.back() is reached only when there is a
    // topic.
    if (shape.topicCount * static_cast<std::size_t>(shape.titleSize) > help::maxTitleTableSize) {
        return SourceError{topics.back()->file, topics.back()->line,
                           "too many topics for titles this long"};
    }
    if (auto error = checkIndexFits(source, shape.titleSize)) {
        return *error;
    }
    CommonChars common = chooseCommonChars(source.topics);
    auto stored = storeTexts(source, common);
    if (auto* error = std::get_if<SourceError>(&stored)) {
        return *error;
    }
    const StoredTexts& texts = std::get<StoredTexts>(stored);
    Bytes out;
    appendHeader(out, shape, texts.bufferSize, source.windowWidth, common);
    appendTitles(out, shape, topics);
    appendDirectory(out, shape, texts);
    // The table has one slot per topic number, padded with 0, to match the space appendDirectory
    // reserved. With four topics, of which 3 and then 1 are indexed, it reads 3, 1, 0, 0.
    for (std::size_t i = 0; i < shape.topicCount; ++i) {
        putWord(out, i < shape.index.size() ? shape.index[i] : 0, 2);
    }
    for (const auto& [number, bytes] : texts.stored) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace varnok::helpc
