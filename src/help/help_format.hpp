// The help file format: the header, the statuses of opening a file, the text's control codes and
// the format's own limits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnok::help {

// The statuses of openHelpFile. Any other non-zero status is the system's errno from opening or
// reading the file.
inline constexpr int statusOpened = 0;
inline constexpr int statusNotFound = 2;
inline constexpr int statusShortHeader = 100;
inline constexpr int statusInvalidFormat = 106;
inline constexpr int statusNoMemory = 203;

inline constexpr std::size_t headerSize = 28;

// The bytes of a decoded topic text that are not characters; 1, 2 and 3 switch the special
// attributes. A cross-reference is code 4, two target bytes, a delimiter, its visible text and a
// delimiter again.
namespace textCode {
inline constexpr std::uint8_t end = 0;
inline constexpr std::uint8_t crossReference = 4;
inline constexpr std::uint8_t delimiter = 5;
inline constexpr std::uint8_t pageBreak = 12;
inline constexpr std::uint8_t lineBreak = 13;
inline constexpr bool isCode(std::uint8_t b) {
    return b <= delimiter || b == pageBreak || b == lineBreak;
}
} // namespace textCode
inline constexpr std::size_t directoryEntrySize = 6;
inline constexpr std::uint32_t noText = 0xFFFFFFFF;
// The format's own limits: beyond them a file is refused as invalid.
inline constexpr std::uint32_t maxTopicCount = 10923;
inline constexpr std::uint32_t maxTitleTableSize = 65535;
inline constexpr int minWindowWidth = 5;
inline constexpr int maxWindowWidth = 80;

struct HelpFileHeader {
    std::array<std::uint8_t, 4> signature{};
    std::uint16_t topicCount = 0;
    std::uint16_t bufferSize = 0;
    std::uint16_t indexCount = 0;
    std::uint8_t titleSize = 0;
    std::uint8_t windowWidth = 0;
    std::array<std::uint8_t, 16> commonChars{};
};

// Parses the 28 header bytes (little-endian); says nothing yet about whether they make sense.
HelpFileHeader parseHeader(std::span<const std::uint8_t, headerSize> bytes);

// The topic index can use (windowWidth - 4) / (titleSize - 1) columns at most, and none without
// titles.
int indexColumnsFor(int requested, int windowWidth, int titleSize);

} // namespace varnok::help
