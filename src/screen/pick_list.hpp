// A pick list: items in one or more columns, a highlight bar, letter search and the mouse.
#pragma once

#include "key_match.hpp"
#include "keys.hpp"
#include "outcome.hpp"
#include "screen.hpp"

#include <string>
#include <vector>

namespace varnok {

// The first item shown when `selected` must be visible: lists turn a whole page at a time.
int pageFirst(int selected, int count, int pageSize);

class PickList {
public:
    // area: where the items stand; items run down each column, columns of columnWidth side by side.
    PickList(const Rect& area, std::vector<std::string> items, int columns, int columnWidth);

    Outcome handleKey(const Event& event);
    void draw(Screen& screen, Attr normal, Attr highlight) const;

    int selected() const { return selected_; }
    void select(int index);
    int count() const { return static_cast<int>(items_.size()); }
    int pageSize() const { return area_.height() * columns_; }
    int first() const { return pageFirst(selected_, count(), pageSize()); }
    // The item shown at a screen position, or -1.
    int itemAt(int row, int col) const;

private:
    enum class Action {
        Previous,
        Next,
        ColumnLeft,
        ColumnRight,
        PageUp,
        PageDown,
        First,
        Last,
        Select,
        Dismiss,
        CtrlQ
    };
    struct KeyEntry {
        KeyCode key;
        Action action;
    };
    static const KeyEntry keyTable[];

    void act(Action action);
    bool search(std::uint8_t ch);
    Outcome click(const Event& event);

    Rect area_;
    std::vector<std::string> items_;
    int columns_;
    int columnWidth_;
    int selected_ = 0;
    TwoKeyCommand command_;
};

} // namespace varnok
