// The help window: draws a topic's pages in a frame and answers the help window's keys and clicks.
#include "help_window.hpp"

#include "screen/key_match.hpp"
#include "screen/pick_list.hpp"
#include "screen/window.hpp"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnok::help {
namespace {

// The mouse marks on the frame, in code page 437.
constexpr std::uint8_t backMark = 0x04; // diamond, top-left corner
constexpr std::uint8_t upMark = 0x18;   // arrow, top-right corner
constexpr std::uint8_t downMark = 0x19; // arrow, bottom-right corner
constexpr std::uint8_t pageMark = 0xB2; // block on the right frame column

const char* const indexTitle = "Topics";

// clang-format off
enum class Action { Up, Down, Left, Right, PreviousPage, NextPage, FirstPage, LastPage, CtrlQ,
                    Follow, Back, Index, Close };

struct KeyEntry {
    KeyCode key;
    Action action;
};

// Backspace goes back too: every terminal sends it, while Alt-F1 is lost on some of them.
const KeyEntry keyTable[] = {
    {key::Up, Action::Up},           {key::ctrl('E'), Action::Up},
    {key::ctrl('W'), Action::Up},    {key::Down, Action::Down},
    {key::ctrl('X'), Action::Down},  {key::ctrl('Z'), Action::Down},
    {key::Left, Action::Left},       {key::ctrl('S'), Action::Left},
    {key::Right, Action::Right},     {key::ctrl('D'), Action::Right},
    {key::PgUp, Action::PreviousPage}, {key::ctrl('R'), Action::PreviousPage},
    {key::PgDn, Action::NextPage},   {key::ctrl('C'), Action::NextPage},
    {key::Home, Action::FirstPage},  {key::End, Action::LastPage},
    {key::ctrl('Q'), Action::CtrlQ}, {key::Enter, Action::Follow},
    {key::AltF1, Action::Back},      {key::Backspace, Action::Back},
    {key::F1, Action::Index},        {key::MouseBoth, Action::Index},
    {key::Esc, Action::Close},       {key::MouseRight, Action::Close},
};
// clang-format on

bool isBackKey(const Event& event) {
    return keyMatches(event.code, key::AltF1) || keyMatches(event.code, key::Backspace);
}

// What the window does after a key: stay open, close as the user asked, or close on a topic that
// cannot be loaded.
enum class Step { Stay, Close, Fail };

std::vector<int> crossReferencesOn(const TopicLayout& layout, int page) {
    std::vector<int> found;
    for (std::size_t i = 0; i < layout.crossReferences.size(); ++i) {
        if (layout.crossReferences[i].page == page) {
            found.push_back(static_cast<int>(i));
        }
    }
    return found;
}

bool isCrossReference(const TopicLayout& layout, int which) {
    return which >= 0 && static_cast<std::size_t>(which) < layout.crossReferences.size();
}

// The topic on show: its own copy of the text, since the file's topic buffer serves every load.
struct ShownTopic {
    std::uint16_t topic = 0;
    std::vector<std::uint8_t> text;
    std::string title;
    TopicLayout layout;
    int page = 1;
    int highlighted = -1;
};

class HelpWindow {
public:
    HelpWindow(Screen& screen, KeySource& windowKeys, KeySource& indexKeys, HelpFile& file)
        : screen_(screen), keys_(windowKeys), indexKeys_(indexKeys), file_(file),
          geometry_(geometryOf(file.window())), rect_(rectOf(file.window())) {}

    const Rect& rect() const { return rect_; }
    bool load(std::uint16_t topic, int page, int highlighted);
    bool run();

private:
    static Rect rectOf(const HelpWindowSettings& w) {
        return Rect{w.topRow, w.leftColumn, w.topRow + w.height - 1, w.leftColumn + w.width - 1};
    }
    Attr colour(int entry) const { return file_.window().colours[static_cast<std::size_t>(entry)]; }
    bool pageBarShown() const {
        return file_.window().mousePageBar && shown_.layout.pageCount() > 1;
    }
    bool onBackMark(const Event& event) const {
        return event.code == key::MouseLeft && event.row == rect_.top && event.col == rect_.left;
    }

    Step handle(const Event& event);
    Step act(Action action);
    Step click(const Event& event);
    Step follow();
    Step back();
    Step openIndex();
    Step chooseFromIndex(int entry);

    void showPage(int page);
    void moveHighlight(int to);
    void drawAll();
    void drawFrame(const std::string& title);
    void drawMark(int row, int col, std::uint8_t mark);
    void drawPageMarks();
    void drawCells(const std::vector<PlacedCell>& cells);

    Screen& screen_;
    KeySource& keys_;
    KeySource& indexKeys_;
    HelpFile& file_;
    PageGeometry geometry_;
    Rect rect_;
    ShownTopic shown_;
    std::optional<HelpIndex> index_;
    bool indexRead_ = false;
    bool afterCtrlQ_ = false;
};

bool HelpWindow::load(std::uint16_t topic, int page, int highlighted) {
    if (topic == 0 || topic > file_.topicCount() || !loadTopicText(file_, topic)) {
        return false;
    }
    std::span<const std::uint8_t> text = file_.topicText();
    ShownTopic next;
    next.topic = topic;
    next.text.assign(text.begin(), text.end());
    next.layout = layoutTopic(next.text, geometry_);
    if (next.layout.pageCount() == 0) {
        return false;
    }
    next.title = readTopicTitle(file_, topic).value_or(std::string());
    next.page = std::clamp(page, 1, next.layout.pageCount());
    const bool keep =
        isCrossReference(next.layout, highlighted) &&
        next.layout.crossReferences[static_cast<std::size_t>(highlighted)].page == next.page;
    next.highlighted = keep ? highlighted : next.layout.firstCrossReferenceOn(next.page);
    shown_ = std::move(next);
    return true;
}

bool HelpWindow::run() {
    drawAll();
    for (;;) {
        Step step = handle(keys_.next());
        if (step != Step::Stay) {
            return step == Step::Close;
        }
    }
}

Step HelpWindow::handle(const Event& event) {
    if (afterCtrlQ_) {
        afterCtrlQ_ = false;
        const char letter = commandLetter(event.code);
        if (letter == 'R') {
            return act(Action::FirstPage);
        }
        return letter == 'C' ? act(Action::LastPage) : Step::Stay;
    }
    if (event.code == key::MouseLeft) {
        return click(event);
    }
    Action action{};
    return findAction(keyTable, event.code, action) ? act(action) : Step::Stay;
}

Step HelpWindow::act(Action action) {
    const TopicLayout& layout = shown_.layout;
    const int current = shown_.highlighted;
    switch (action) {
    case Action::Up:
        moveHighlight(crossReferenceAbove(layout, current));
        break;
    case Action::Down:
        moveHighlight(crossReferenceBelow(layout, current));
        break;
    case Action::Left:
        moveHighlight(crossReferenceBefore(layout, current));
        break;
    case Action::Right:
        moveHighlight(crossReferenceAfter(layout, current));
        break;
    case Action::PreviousPage:
        showPage(std::max(1, shown_.page - 1));
        break;
    case Action::NextPage:
        showPage(std::min(layout.pageCount(), shown_.page + 1));
        break;
    case Action::FirstPage:
        showPage(1);
        break;
    case Action::LastPage:
        showPage(layout.pageCount());
        break;
    case Action::CtrlQ:
        afterCtrlQ_ = true;
        break;
    case Action::Follow:
        return follow();
    case Action::Back:
        return back();
    case Action::Index:
        return openIndex();
    case Action::Close:
        return Step::Close;
    }
    return Step::Stay;
}

// A left click: the diamond goes back, the arrows and the bar turn pages, a cross-reference is
// highlighted by the first click and followed by the second. Clicks outside the window do nothing.
Step HelpWindow::click(const Event& event) {
    if (onBackMark(event)) {
        return back();
    }
    if (pageBarShown() && event.col == rect_.right) {
        if (event.row == rect_.top) {
            return act(Action::PreviousPage);
        }
        if (event.row == rect_.bottom) {
            return act(Action::NextPage);
        }
        if (event.row > rect_.top && event.row < rect_.bottom) {
            showPage(pageForBarClick(shown_.page, shown_.layout.pageCount(), rect_.height() - 2,
                                     event.row - rect_.top - 1));
        }
        return Step::Stay;
    }
    if (!rect_.contains(event.row, event.col)) {
        return Step::Stay;
    }
    const int hit = crossReferenceAt(shown_.text, shown_.layout, shown_.page, event.row - rect_.top,
                                     event.col - rect_.left, geometry_);
    if (hit < 0) {
        return Step::Stay;
    }
    if (hit == shown_.highlighted) {
        return follow();
    }
    moveHighlight(hit);
    return Step::Stay;
}

Step HelpWindow::follow() {
    if (!isCrossReference(shown_.layout, shown_.highlighted)) {
        return Step::Stay;
    }
    const std::uint16_t target =
        shown_.layout.crossReferences[static_cast<std::size_t>(shown_.highlighted)].target;
    if (target == 0) {
        return openIndex();
    }
    const HistoryEntry here{shown_.topic, shown_.page, shown_.highlighted};
    if (!load(target, 1, -1)) {
        return Step::Fail;
    }
    file_.history.push(here);
    drawAll();
    return Step::Stay;
}

Step HelpWindow::back() {
    std::optional<HistoryEntry> earlier = file_.history.pop();
    if (!earlier) {
        return Step::Stay;
    }
    if (!load(earlier->topic, earlier->page, earlier->highlighted)) {
        return Step::Fail;
    }
    drawAll();
    return Step::Stay;
}

// The topic index in the same window. Its keys come through indexKeys, so a help request made
// there opens its own window over this one and leaves the index as it was.
Step HelpWindow::openIndex() {
    if (!file_.hasIndex()) {
        return Step::Stay;
    }
    if (!indexRead_) {
        index_ = readIndexTables(file_);
        indexRead_ = true;
    }
    if (!index_ || index_->labels.empty()) {
        return Step::Stay;
    }
    const Rect area = innerRect(rect_);
    const int columns = std::max(1, file_.window().indexColumns);
    PickList list(area, index_->labels, columns, std::max(1, area.width() / columns));
    drawFrame(indexTitle);
    drawMark(rect_.top, rect_.left, backMark);
    for (;;) {
        list.draw(screen_, colour(colourText), colour(colourHighlight));
        const Event event = indexKeys_.next();
        if (isBackKey(event) || onBackMark(event)) {
            drawAll();
            return Step::Stay;
        }
        const Outcome outcome = list.handleKey(event);
        if (outcome.kind == Outcome::Selected) {
            return chooseFromIndex(outcome.value);
        }
        if (outcome.kind == Outcome::Dismissed) {
            return Step::Close;
        }
    }
}

Step HelpWindow::chooseFromIndex(int entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= index_->topics.size()) {
        return Step::Stay;
    }
    const HistoryEntry here{shown_.topic, shown_.page, shown_.highlighted};
    if (!load(index_->topics[static_cast<std::size_t>(entry)], 1, -1)) {
        return Step::Fail;
    }
    file_.history.push(here);
    drawAll();
    return Step::Stay;
}

void HelpWindow::showPage(int page) {
    if (page == shown_.page) {
        return;
    }
    shown_.page = page;
    shown_.highlighted = shown_.layout.firstCrossReferenceOn(page);
    drawAll();
}

// Only the two cross-references concerned are drawn again.
void HelpWindow::moveHighlight(int to) {
    if (to == shown_.highlighted || !isCrossReference(shown_.layout, to)) {
        return;
    }
    const int from = shown_.highlighted;
    shown_.highlighted = to;
    drawCells(renderCrossReference(shown_.text, shown_.layout, from, false, geometry_));
    drawCells(renderCrossReference(shown_.text, shown_.layout, to, true, geometry_));
}

void HelpWindow::drawAll() {
    drawFrame(shown_.title);
    drawMark(rect_.top, rect_.left, backMark);
    drawPageMarks();
    if (file_.window().pageIndicator) {
        if (auto indicator = pageIndicator(shown_.page, shown_.layout.pageCount(), rect_.width())) {
            screen_.put(rect_.bottom, pageIndicatorColumn(rect_.left, rect_.width()), *indicator,
                        colour(colourFrame));
        }
    }
    const PageCells cells =
        renderPage(shown_.text, shown_.layout, shown_.page, shown_.highlighted, geometry_);
    for (int line = 1; line <= cells.lines; ++line) {
        for (int column = 1; column <= cells.columns; ++column) {
            const HelpCell& cell = cells.cell(line, column);
            screen_.put(rect_.top + line, rect_.left + column,
                        std::string(1, static_cast<char>(cell.ch)), cell.attr);
        }
    }
}

void HelpWindow::drawFrame(const std::string& title) {
    varnok::drawFrame(screen_, rect_, doubleAcrossFrame, colour(colourFrame), title,
                      colour(colourTitle));
}

void HelpWindow::drawMark(int row, int col, std::uint8_t mark) {
    screen_.put(row, col, std::string(1, static_cast<char>(mark)), colour(colourFrame));
}

void HelpWindow::drawPageMarks() {
    if (!pageBarShown()) {
        return;
    }
    drawMark(rect_.top, rect_.right, upMark);
    drawMark(rect_.bottom, rect_.right, downMark);
    const int barRows = rect_.height() - 2;
    if (barRows > 0) {
        drawMark(rect_.top + 1 + pageMarkRow(shown_.page, shown_.layout.pageCount(), barRows),
                 rect_.right, pageMark);
    }
}

void HelpWindow::drawCells(const std::vector<PlacedCell>& cells) {
    for (const PlacedCell& placed : cells) {
        screen_.put(rect_.top + placed.line, rect_.left + placed.column,
                    std::string(1, static_cast<char>(placed.cell.ch)), placed.cell.attr);
    }
}

} // namespace

bool showHelpTopic(Screen& screen, KeySource& windowKeys, KeySource& indexKeys, HelpFile& file,
                   std::uint16_t topic) {
    if (!file.isOpen()) {
        return false;
    }
    HelpWindow help(screen, windowKeys, indexKeys, file);
    if (!help.load(topic, 1, -1)) {
        return false;
    }
    Window window(screen, help.rect());
    screen.showCursor(false);
    return help.run();
}

int crossReferenceAbove(const TopicLayout& layout, int current) {
    if (!isCrossReference(layout, current)) {
        return current;
    }
    const auto& refs = layout.crossReferences;
    const CrossReference& here = refs[static_cast<std::size_t>(current)];
    const std::vector<int> page = crossReferencesOn(layout, here.page);
    int above = -1;
    int bottom = -1;
    for (int i : page) {
        const int line = refs[static_cast<std::size_t>(i)].line;
        if (line < here.line) {
            above = std::max(above, line);
        }
        bottom = std::max(bottom, line);
    }
    const int wanted = above >= 0 ? above : bottom;
    int first = -1;
    int chosen = -1;
    for (int i : page) {
        const CrossReference& ref = refs[static_cast<std::size_t>(i)];
        if (ref.line == wanted) {
            first = first < 0 ? i : first;
            chosen = ref.column <= here.column ? i : chosen;
        }
    }
    return chosen >= 0 ? chosen : first;
}

int crossReferenceBelow(const TopicLayout& layout, int current) {
    if (!isCrossReference(layout, current)) {
        return current;
    }
    const auto& refs = layout.crossReferences;
    const CrossReference& here = refs[static_cast<std::size_t>(current)];
    const std::vector<int> page = crossReferencesOn(layout, here.page);
    int below = INT_MAX;
    int top = INT_MAX;
    for (int i : page) {
        const int line = refs[static_cast<std::size_t>(i)].line;
        if (line > here.line) {
            below = std::min(below, line);
        }
        top = std::min(top, line);
    }
    const int wanted = below != INT_MAX ? below : top;
    int last = -1;
    int chosen = -1;
    for (int i : page) {
        const CrossReference& ref = refs[static_cast<std::size_t>(i)];
        if (ref.line == wanted) {
            last = i;
            chosen = chosen < 0 && ref.column >= here.column ? i : chosen;
        }
    }
    return chosen >= 0 ? chosen : last;
}

int crossReferenceBefore(const TopicLayout& layout, int current) {
    if (!isCrossReference(layout, current)) {
        return current;
    }
    const std::vector<int> page =
        crossReferencesOn(layout, layout.crossReferences[static_cast<std::size_t>(current)].page);
    auto at = std::find(page.begin(), page.end(), current);
    return at == page.begin() ? page.back() : *(at - 1);
}

int crossReferenceAfter(const TopicLayout& layout, int current) {
    if (!isCrossReference(layout, current)) {
        return current;
    }
    const std::vector<int> page =
        crossReferencesOn(layout, layout.crossReferences[static_cast<std::size_t>(current)].page);
    auto at = std::find(page.begin(), page.end(), current);
    return at + 1 == page.end() ? page.front() : *(at + 1);
}

int pageMarkRow(int page, int pageCount, int barRows) {
    if (pageCount <= 1 || barRows <= 1) {
        return 0;
    }
    page = std::clamp(page, 1, pageCount);
    // Rounded to the nearest row: the first page at the top, the last at the bottom.
    return ((page - 1) * (barRows - 1) * 2 + (pageCount - 1)) / (2 * (pageCount - 1));
}

int pageForBarClick(int page, int pageCount, int barRows, int clickedRow) {
    if (pageCount <= 1 || barRows <= 1) {
        return page;
    }
    clickedRow = std::clamp(clickedRow, 0, barRows - 1);
    const int mark = pageMarkRow(page, pageCount, barRows);
    if (clickedRow == mark) {
        return page;
    }
    // The page whose block would stand at the clicked row.
    const int atRow = 1 + (clickedRow * (pageCount - 1) * 2 + (barRows - 1)) / (2 * (barRows - 1));
    if (clickedRow < mark) {
        return std::clamp(std::min(atRow, page - 1), 1, pageCount);
    }
    return std::clamp(std::max(atRow, page + 1), 1, pageCount);
}

} // namespace varnok::help
