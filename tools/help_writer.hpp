// The help compiler's output: the nibble code, the one-nibble characters and the binary help file.
#pragma once

#include "help_source.hpp"

#include <array>
#include <variant>

namespace varnok::helpc {

using CommonChars = std::array<std::uint8_t, 16>;

// The fifteen most frequent bytes of all topic texts (ties to the smaller byte), most frequent
// first; entry 15 is 0 and means nothing.
CommonChars chooseCommonChars(const std::vector<CompiledTopic>& topics);

// The stored form of a decoded text: one nibble per common byte, an escape and two nibbles (low
// half first) for any other, low nibble of a byte first; an odd count ends with a filler of 0.
Bytes encodeText(const Bytes& decoded, const CommonChars& common);

// The bytes of the help file, or what stops it from being written (too many topics, a topic too
// long for the 16-bit buffer, titles too long for the index).
std::variant<Bytes, SourceError> writeHelpFile(const HelpSource& source);

} // namespace varnok::helpc
