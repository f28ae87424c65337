// The cell grid shared by the terminal backend and the in-memory screen of the tests.
#include "screen.hpp"

namespace varnok {

void Screen::set(int row, int col, Cell cell) {
    int i = index(row, col);
    if (cells_[i] != cell) {
        cells_[i] = cell;
        dirty_[i] = true;
    }
}

void Screen::put(int row, int col, std::string_view text, Attr attr) {
    if (row < 1 || row > rows) {
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        int c = col + static_cast<int>(i);
        if (c > cols) {
            break;
        }
        if (c >= 1) {
            set(row, c, Cell{static_cast<std::uint8_t>(text[i]), attr});
        }
    }
}

void Screen::clear(Attr attr) {
    fill(Rect{1, 1, rows, cols}, attr);
    setCursor(1, 1);
}

void Screen::fill(const Rect& rect, Attr attr, std::uint8_t ch) {
    for (int r = rect.top; r <= rect.bottom; ++r) {
        for (int c = rect.left; c <= rect.right; ++c) {
            if (r >= 1 && r <= rows && c >= 1 && c <= cols) {
                set(r, c, Cell{ch, attr});
            }
        }
    }
}

void Screen::setCursor(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void Screen::showCursor(bool visible) { cursorVisible_ = visible; }

SavedArea Screen::save(const Rect& rect) const {
    SavedArea saved{rect, {}, cursorRow_, cursorCol_, cursorVisible_};
    saved.cells.reserve(static_cast<std::size_t>(rect.height() * rect.width()));
    for (int r = rect.top; r <= rect.bottom; ++r) {
        for (int c = rect.left; c <= rect.right; ++c) {
            saved.cells.push_back(at(r, c));
        }
    }
    return saved;
}

void Screen::restore(const SavedArea& saved) {
    std::size_t i = 0;
    for (int r = saved.rect.top; r <= saved.rect.bottom; ++r) {
        for (int c = saved.rect.left; c <= saved.rect.right; ++c, ++i) {
            if (r >= 1 && r <= rows && c >= 1 && c <= cols) {
                set(r, c, saved.cells[i]);
            }
        }
    }
    setCursor(saved.cursorRow, saved.cursorCol);
    showCursor(saved.cursorVisible);
}

Cell Screen::at(int row, int col) const {
    if (row < 1 || row > rows || col < 1 || col > cols) {
        return Cell{};
    }
    return cells_[index(row, col)];
}

std::string Screen::row(int r) const { return text(r, 1, cols); }

std::string Screen::text(int r, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length; ++c) {
        out += toUtf8(cp437ToUnicode(at(r, c).ch));
    }
    return out;
}

std::string Screen::toText() const {
    std::string text;
    for (int r = 1; r <= rows; ++r) {
        text += row(r);
        text += '\n';
    }
    return text;
}

void Screen::markClean() { dirty_.fill(false); }
void Screen::markAllDirty() { dirty_.fill(true); }

} // namespace varnok
