// The help compiler's sources: readable topic files parsed into decoded help texts.
#pragma once

#include "help/help_window_settings.hpp"
#include "help_inline.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::helpc {

inline constexpr int defaultWindowWidth = 76;
// A page fills the help window's lines inside its frame.
inline constexpr int pageLines = help::helpWindowTextLines;

struct SourceFile {
    std::string name;
    std::string text;
};

struct SourceError {
    std::string file;
    int line = 0;
    std::string message;

    std::string text() const { return file + ":" + std::to_string(line) + ": " + message; }
};

struct CompiledTopic {
    std::uint16_t number = 0;
    std::string title; // code page 437
    bool inIndex = false;
    Bytes text; // decoded, with its end code
    std::string file;
    int line = 0; // the @topic line
};

struct HelpSource {
    int windowWidth = defaultWindowWidth;
    std::vector<CompiledTopic> topics; // in source order, which is also the order of the index
};

struct ParsedSources {
    HelpSource source;
    std::vector<SourceError> errors; // empty when the sources are sound
};

// Parses every file in order and checks what spans them: unique topic numbers, cross-reference
// targets, the window width.
ParsedSources parseHelpSources(const std::vector<SourceFile>& files);

} // namespace varnok::helpc
