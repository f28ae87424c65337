// The help compiler's inline markup: characters, escapes, attributes and cross-references in a
// line.
#pragma once

#include "charset/cp437.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::helpc {

using Bytes = std::vector<std::uint8_t>;

// One character of a source line, with the line it came from.
struct SourceChar {
    char32_t ch = 0;
    int line = 0;
};

// One byte of decoded help text as the markup produced it.
struct Piece {
    std::uint8_t byte = 0;
    bool visible = true;    // takes a column on the screen
    bool breakable = false; // a space where a paragraph may be wrapped
    int line = 0;
};

// A cross-reference whose target is checked once every topic is known.
struct PendingReference {
    std::uint16_t target = 0;
    int line = 0;
};

// Where an inline error is, and what it is.
struct InlineError {
    int line = 0;
    std::string message;
};

// The state that markup carries from one line to the next within a topic: the open attribute.
struct InlineState {
    int openAttribute = 0; // 1 to 3, or 0 for none
    int openedOnLine = 0;
};

// UTF-8 text of one source line as characters; nullopt for malformed UTF-8.
std::optional<std::vector<SourceChar>> decodeUtf8(const std::string& text, int line);

// Turns marked-up characters into pieces. Cross-references go into `references`; the first error
// stops the parse.
std::optional<InlineError> parseInline(const std::vector<SourceChar>& chars, InlineState& state,
                                       std::vector<Piece>& out,
                                       std::vector<PendingReference>& references);

// Greedy wrapping of a paragraph's pieces into lines of at most `width` visible columns; a word
// wider than that is an error.
std::optional<InlineError> wrapPieces(const std::vector<Piece>& pieces, int width,
                                      std::vector<Bytes>& lines);

int visibleWidth(const std::vector<Piece>& pieces);
Bytes bytesOf(const std::vector<Piece>& pieces);

} // namespace varnok::helpc
