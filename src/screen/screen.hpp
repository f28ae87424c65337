// The screen adapter: an 80x25 grid of (character, colour byte) cells that every layer above writes
// to.
#pragma once

#include "charset/cp437.hpp"
#include "colours.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

// Characters are code page 437 bytes, as the program's own texts and the help file are written.
struct Cell {
    std::uint8_t ch = ' ';
    Attr attr = colours::terminal;
    bool operator==(const Cell&) const = default;
};

// A rectangle of screen cells, rows and columns from 1, both ends included.
struct Rect {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
    bool contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
};

// What a window covered, to be put back when it closes.
struct SavedArea {
    Rect rect;
    std::vector<Cell> cells;
    int cursorRow = 1;
    int cursorCol = 1;
    bool cursorVisible = false;
};

class Screen {
public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;

    virtual ~Screen() = default;

    // A direct write: the text at (row, col) in one colour, without moving the cursor; whatever
    // would fall outside the 80x25 screen is dropped.
    void put(int row, int col, std::string_view text, Attr attr);
    // Fill the whole screen with blanks in one colour and put the cursor at the top left.
    void clear(Attr attr);
    void fill(const Rect& rect, Attr attr, std::uint8_t ch = ' ');

    void setCursor(int row, int col);
    void showCursor(bool visible);
    int cursorRow() const { return cursorRow_; }
    int cursorCol() const { return cursorCol_; }
    bool cursorVisible() const { return cursorVisible_; }

    SavedArea save(const Rect& rect) const;
    void restore(const SavedArea& saved);

    Cell at(int row, int col) const;
    // Row r as UTF-8 text (code page 437 shown as the matching Unicode characters), for tests and
    // dumps.
    std::string row(int r) const;
    // `length` cells of row r from column col, as UTF-8 text.
    std::string text(int r, int col, int length) const;
    std::string toText() const;

    virtual void beep() = 0;
    // Make what was written visible; the terminal backend paints here, before it waits for a key.
    virtual void flush() {}

protected:
    // Cells that changed since the backend last painted them.
    bool isDirty(int row, int col) const { return dirty_[index(row, col)]; }
    void markClean();
    void markAllDirty();

private:
    static int index(int row, int col) { return (row - 1) * cols + (col - 1); }
    void set(int row, int col, Cell cell);

    std::array<Cell, rows * cols> cells_{};
    std::array<bool, rows * cols> dirty_{};
    int cursorRow_ = 1;
    int cursorCol_ = 1;
    bool cursorVisible_ = true;
};

// The screen of the tests: the grid alone, with the beeps counted.
class MemoryScreen : public Screen {
public:
    void beep() override { ++beeps_; }
    int beeps() const { return beeps_; }

private:
    int beeps_ = 0;
};

} // namespace varnok
