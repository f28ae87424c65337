// The pick list behind the calculations menu and the help topic index.
#include "pick_list.hpp"

#include "key_match.hpp"

#include <algorithm>
#include <cctype>

namespace varnok {

int pageFirst(int selected, int count, int pageSize) {
    if (count <= 0 || pageSize <= 0) {
        return 0;
    }
    selected = std::clamp(selected, 0, count - 1);
    return selected / pageSize * pageSize;
}

const PickList::KeyEntry PickList::keyTable[] = {
    {key::Up, Action::Previous},          {key::ctrl('E'), Action::Previous},
    {key::ctrl('W'), Action::Previous},   {key::Left, Action::ColumnLeft},
    {key::ctrl('S'), Action::ColumnLeft}, {key::Down, Action::Next},
    {key::ctrl('X'), Action::Next},       {key::ctrl('Z'), Action::Next},
    {key::Right, Action::ColumnRight},    {key::ctrl('D'), Action::ColumnRight},
    {key::PgUp, Action::PageUp},          {key::ctrl('R'), Action::PageUp},
    {key::PgDn, Action::PageDown},        {key::ctrl('C'), Action::PageDown},
    {key::Home, Action::First},           {key::End, Action::Last},
    {key::Enter, Action::Select},         {key::Esc, Action::Dismiss},
    {key::ctrl('Q'), Action::CtrlQ},
};

PickList::PickList(const Rect& area, std::vector<std::string> items, int columns, int columnWidth)
    : area_(area), items_(std::move(items)), columns_(std::max(columns, 1)),
      columnWidth_(columnWidth) {}

void PickList::select(int index) {
    if (!items_.empty()) {
        selected_ = std::clamp(index, 0, count() - 1);
    }
}

Outcome PickList::handleKey(const Event& event) {
    if (items_.empty()) {
        return event.code == key::Esc || event.code == key::MouseRight ? Outcome{Outcome::Dismissed}
                                                                       : Outcome{};
    }
    if (auto command = command_.complete(event)) {
        if (command->letter == 'R' || command->letter == 'C') {
            act(command->letter == 'R' ? Action::First : Action::Last);
            return Outcome{Outcome::Handled};
        }
        // Not a Ctrl-Q command: the key counts as itself.
    }
    if (event.isMouse()) {
        return click(event);
    }
    Action action{};
    if (findAction(keyTable, event.code, action)) {
        if (action == Action::Select) {
            return Outcome{Outcome::Selected, selected_};
        }
        if (action == Action::Dismiss) {
            return Outcome{Outcome::Dismissed};
        }
        if (action == Action::CtrlQ) {
            command_.start('Q');
            return Outcome{Outcome::Handled};
        }
        act(action);
        return Outcome{Outcome::Handled};
    }
    std::uint8_t ch = charOf(event.code);
    if (ch >= 0x20 && ch <= 0x7F && search(ch)) {
        return Outcome{Outcome::Handled};
    }
    return Outcome{};
}

void PickList::act(Action action) {
    const int last = count() - 1;
    const int rows = area_.height();
    switch (action) {
    case Action::Previous:
        selected_ = selected_ == 0 ? last : selected_ - 1;
        break;
    case Action::Next:
        selected_ = selected_ == last ? 0 : selected_ + 1;
        break;
    case Action::ColumnLeft:
        if (columns_ == 1) {
            act(Action::Previous);
        } else if (selected_ >= rows) {
            selected_ -= rows;
        }
        break;
    case Action::ColumnRight:
        if (columns_ == 1) {
            act(Action::Next);
        } else if (selected_ + rows <= last) {
            selected_ += rows;
        }
        break;
    case Action::PageUp:
        selected_ = selected_ == 0 ? last : std::max(0, selected_ - pageSize());
        break;
    case Action::PageDown:
        selected_ = selected_ == last ? 0 : std::min(last, selected_ + pageSize());
        break;
    case Action::First:
        selected_ = 0;
        break;
    case Action::Last:
        selected_ = last;
        break;
    default:
        break;
    }
}

// Each key is a search of its own: the next item after the highlight, round the end, whose text
// begins with the character, in either case. Leading blanks of an item do not count.
bool PickList::search(std::uint8_t ch) {
    const int n = count();
    const int wanted = std::tolower(ch);
    for (int step = 1; step <= n; ++step) {
        int i = (selected_ + step) % n;
        const std::string& text = items_[static_cast<std::size_t>(i)];
        auto start = text.find_first_not_of(' ');
        if (start != std::string::npos &&
            std::tolower(static_cast<unsigned char>(text[start])) == wanted) {
            selected_ = i;
            return true;
        }
    }
    return false;
}

int PickList::itemAt(int row, int col) const {
    if (!area_.contains(row, col)) {
        return -1;
    }
    int column = (col - area_.left) / columnWidth_;
    if (column >= columns_) {
        return -1;
    }
    int index = first() + column * area_.height() + (row - area_.top);
    return index < count() ? index : -1;
}

Outcome PickList::click(const Event& event) {
    if (event.code == key::MouseRight) {
        return Outcome{Outcome::Dismissed};
    }
    if (event.code != key::MouseLeft) {
        return Outcome{};
    }
    int index = itemAt(event.row, event.col);
    if (index < 0) {
        return Outcome{};
    }
    if (index == selected_) {
        return Outcome{Outcome::Selected, selected_};
    }
    selected_ = index;
    return Outcome{Outcome::Handled};
}

void PickList::draw(Screen& screen, Attr normal, Attr highlight) const {
    screen.fill(area_, normal);
    const int rows = area_.height();
    const int start = first();
    for (int slot = 0; slot < pageSize() && start + slot < count(); ++slot) {
        int index = start + slot;
        std::string text = items_[static_cast<std::size_t>(index)];
        text.resize(static_cast<std::size_t>(columnWidth_), ' ');
        int col = area_.left + (slot / rows) * columnWidth_;
        if (col + columnWidth_ - 1 > area_.right) {
            text.resize(static_cast<std::size_t>(std::max(0, area_.right - col + 1)));
        }
        screen.put(area_.top + slot % rows, col, text, index == selected_ ? highlight : normal);
    }
}

} // namespace varnok
