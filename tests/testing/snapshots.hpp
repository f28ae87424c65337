// Whole screens kept as text files under tests/snapshots, shared by the tests that compare a
// screen with them, and the text helpers they are built with; no dependency on the program's
// libraries, so the end-to-end tests read them too.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace varnok::testing {

// A piece of text (a box-drawing character, a run of blanks) the given number of times.
inline std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The lines of a text file, without their line ends; empty when it cannot be read.
inline std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The start screen as the program paints it: the frame, the prompts and the empty table.
inline std::vector<std::string> startScreen() {
    return readLines(VARNOK_SOURCE_DIR "/tests/snapshots/start-screen.txt");
}

} // namespace varnok::testing
