// What the tests of every layer share: screens compared cell for cell with a readable message,
// keys repeated or watched, a window run as the shell's loop runs it, and text snapshots.
#pragma once

#include "screen/key_source.hpp"
#include "screen/layer.hpp"
#include "screen/screen.hpp"
#include "testing/snapshots.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace varnok::testing {

// The first difference between two screens, with its row and column, or empty when they are the
// same cell for cell and the cursor too.
inline std::string difference(const Screen& expected, const Screen& actual) {
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            if (expected.at(r, c) != actual.at(r, c)) {
                std::ostringstream out;
                out << "row " << r << " column " << c << "\n  expected " << expected.row(r)
                    << "\n  actual   " << actual.row(r);
                return out.str();
            }
        }
    }
    if (expected.cursorRow() != actual.cursorRow() || expected.cursorCol() != actual.cursorCol() ||
        expected.cursorVisible() != actual.cursorVisible()) {
        return "the cursor differs";
    }
    return {};
}

// The first line where the screen's text differs from the expected rows, or empty.
inline std::string textDifference(const std::vector<std::string>& expected, const Screen& actual) {
    std::ostringstream out;
    for (int r = 1; r <= Screen::rows; ++r) {
        const std::string want =
            static_cast<std::size_t>(r) <= expected.size() ? expected[r - 1] : std::string();
        const std::string got = actual.row(r);
        if (want != got) {
            // The column of the first differing character, counted in characters, not bytes.
            int column = 1;
            std::size_t i = 0;
            while (i < want.size() && i < got.size() && want[i] == got[i]) {
                column += (static_cast<unsigned char>(want[i]) & 0xC0) != 0x80 ? 1 : 0;
                ++i;
            }
            while (i > 0 && i < want.size() &&
                   (static_cast<unsigned char>(want[i]) & 0xC0) == 0x80) {
                --i;
            }
            out << "row " << r << " column " << column << "\n  expected " << want << "\n  actual   "
                << got;
            return out.str();
        }
    }
    return {};
}

// The same key name `times` times, for a script.
inline std::vector<std::string> repeatedKeys(const std::string& name, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), name);
}

// Keys from a script; the screen is kept as it stood each time a key was read.
class WatchedKeys : public KeySource {
public:
    WatchedKeys(const MemoryScreen& screen, ScriptedKeys& keys, std::vector<MemoryScreen>& seen)
        : screen_(screen), keys_(keys), seen_(seen) {}
    Event next() override {
        seen_.push_back(screen_);
        return keys_.next();
    }

private:
    const MemoryScreen& screen_;
    ScriptedKeys& keys_;
    std::vector<MemoryScreen>& seen_;
};

// One window run as the shell's loop runs the top of its stack: draw, read, hand over, until the
// window ends; its last outcome. Help asked for over it opens nothing here.
inline Outcome runWindow(Layer& window, Screen& screen, KeySource& keys) {
    for (;;) {
        window.draw(screen);
        screen.flush();
        const Outcome outcome = window.handleKey(keys.next());
        if (!outcome.stays() && outcome.kind != Outcome::HelpWanted) {
            return outcome;
        }
    }
}

} // namespace varnok::testing
