// Builds help files byte by byte for the tests, sound ones and deliberately broken ones.
#pragma once

#include "help/help_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace varnok::help::test {

using Bytes = std::vector<std::uint8_t>;

// Text bytes from a string literal that may hold NULs: bytesOf("ab\0", 3).
inline Bytes bytesOf(const char* text, std::size_t length) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text),
                 reinterpret_cast<const std::uint8_t*>(text) + length);
}
template <std::size_t N> Bytes bytesOf(const char (&text)[N]) { return bytesOf(text, N - 1); }

inline constexpr std::array<std::uint8_t, 16> testCommonChars{
    ' ', 'e', 't', 'a', 'o', 'n', 'i', 's', 'r', 'h', 13, 0, 'l', 'd', 'c', 0};

// The nibble code of a decoded text: one nibble for the common characters, an escape and two
// nibbles (low half first) for the rest; an odd count gets a filler nibble of 0.
inline Bytes encodeNibbles(const Bytes& decoded, const std::array<std::uint8_t, 16>& common) {
    std::vector<std::uint8_t> nibbles;
    for (std::uint8_t b : decoded) {
        auto hit = std::find(common.begin(), common.begin() + 15, b);
        if (hit != common.begin() + 15) {
            nibbles.push_back(static_cast<std::uint8_t>(hit - common.begin()));
        } else {
            nibbles.insert(nibbles.end(), {15, static_cast<std::uint8_t>(b & 15),
                                           static_cast<std::uint8_t>(b >> 4)});
        }
    }
    if (nibbles.size() % 2 != 0) {
        nibbles.push_back(0);
    }
    Bytes stored;
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        stored.push_back(static_cast<std::uint8_t>(nibbles[i] | (nibbles[i + 1] << 4)));
    }
    return stored;
}

struct ImageTopic {
    ImageTopic() = default;
    ImageTopic(std::string title, Bytes text) : title(std::move(title)), text(std::move(text)) {}

    std::string title;
    Bytes text;                              // decoded, with its end code
    bool absent = false;                     // directory entry 0xFFFFFFFF
    std::optional<Bytes> stored;             // stored bytes instead of the encoded text
    std::optional<std::uint32_t> offset;     // a textOffset instead of the real one
    std::optional<std::uint16_t> length;     // a storedLength instead of the real one
    std::optional<std::uint8_t> titleLength; // a title length byte instead of the real one
};

struct HelpImage {
    std::array<std::uint8_t, 4> signature{'T', 'P', 'H', '2'};
    std::optional<std::uint16_t> topicCount;
    std::optional<std::uint16_t> bufferSize;
    std::optional<std::uint16_t> indexCount;
    std::uint8_t titleSize = 20;
    std::uint8_t windowWidth = 60;
    std::array<std::uint8_t, 16> common = testCommonChars;
    std::vector<ImageTopic> topics;
    std::vector<std::uint16_t> index;
    std::optional<std::size_t> truncateTo;

    Bytes storedOf(const ImageTopic& t) const {
        return t.stored ? *t.stored : encodeNibbles(t.text, common);
    }

    std::uint16_t safeBufferSize() const {
        std::size_t size = 1;
        for (const ImageTopic& t : topics) {
            size = std::max(size, t.text.size() + 1 + storedOf(t).size());
        }
        return static_cast<std::uint16_t>(size);
    }

    Bytes bytes() const {
        std::uint16_t count = topicCount.value_or(static_cast<std::uint16_t>(topics.size()));
        Bytes out(signature.begin(), signature.end());
        auto word = [&out](std::uint32_t v, int size) {
            for (int i = 0; i < size; ++i) {
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        };
        word(count, 2);
        word(bufferSize.value_or(safeBufferSize()), 2);
        word(indexCount.value_or(static_cast<std::uint16_t>(index.size())), 2);
        out.push_back(titleSize);
        out.push_back(windowWidth);
        out.insert(out.end(), common.begin(), common.end());
        for (std::size_t i = 0; i < count; ++i) {
            Bytes record(titleSize, 0);
            if (i < topics.size() && titleSize > 0) {
                const std::string& title = topics[i].title;
                record[0] = topics[i].titleLength.value_or(static_cast<std::uint8_t>(title.size()));
                std::copy_n(title.begin(), std::min<std::size_t>(title.size(), titleSize - 1u),
                            record.begin() + 1);
            }
            out.insert(out.end(), record.begin(), record.end());
        }
        std::size_t textsAt = out.size() + count * 8u;
        Bytes texts;
        for (std::size_t i = 0; i < count; ++i) {
            if (i >= topics.size() || topics[i].absent) {
                word(noText, 4);
                word(0, 2);
                continue;
            }
            Bytes stored = storedOf(topics[i]);
            word(topics[i].offset.value_or(static_cast<std::uint32_t>(textsAt + texts.size())), 4);
            word(topics[i].length.value_or(static_cast<std::uint16_t>(stored.size())), 2);
            texts.insert(texts.end(), stored.begin(), stored.end());
        }
        for (std::size_t i = 0; i < count; ++i) {
            word(i < index.size() ? index[i] : 0, 2);
        }
        out.insert(out.end(), texts.begin(), texts.end());
        if (truncateTo) {
            out.resize(*truncateTo);
        }
        return out;
    }
};

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "varnok-help-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const Bytes& bytes) const {
        std::string full = file(name);
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return full;
    }

private:
    std::string path_;
};

inline OpenedHelpFile openImage(const HelpImage& image) {
    return openHelpSource(std::make_unique<MemorySource>(image.bytes()));
}

// Two plain topics and an index: the sound file that the broken ones are made from.
inline HelpImage soundImage() {
    HelpImage image;
    image.topics = {{"First", bytesOf("one line\rsee \4\2\0\5two\5\0")},
                    {"Second", bytesOf("the second\0")}};
    image.index = {2, 1};
    return image;
}

} // namespace varnok::help::test
