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

bool isBackKey(const Event& event) {
    return keyMatches(event.code, key::AltF1) || keyMatches(event.code, key::Backspace);
}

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

Rect rectOf(const HelpWindowSettings& w) {
    return Rect{w.topRow, w.leftColumn, w.topRow + w.height - 1, w.leftColumn + w.width - 1};
}

} // namespace

void HelpHistory::push(const HistoryEntry& entry) {
    if (entries_.size() == capacity) {
        entries_.erase(entries_.begin());
    }
    entries_.push_back(entry);
}

std::optional<HistoryEntry> HelpHistory::pop() {
    if (entries_.empty()) {
        return std::nullopt;
    }
    HistoryEntry last = entries_.back();
    entries_.pop_back();
    return last;
}

// clang-format off
// Backspace goes back too: every terminal sends it, while Alt-F1 is lost on some of them. A help
// request in a topic opens the index, as F1 and both buttons do where they reach the window
// as they are.
const HelpWindow::KeyEntry HelpWindow::keyTable[] = {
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
    {key::HelpRequest, Action::Index},
    {key::Esc, Action::Close},       {key::MouseRight, Action::Close},
};
// clang-format on

HelpWindow::HelpWindow(Screen& screen, HelpFile& file, const HelpWindowRequest& request)
    : screen_(screen), file_(file), settings_(settingsFor(request, file.header())),
      geometry_(geometryOf(settings_)), rect_(rectOf(settings_)) {}

HelpWindow::HelpWindow(Screen& screen, HelpFile&& file, const HelpWindowRequest& request)
    : screen_(screen), owned_(std::move(file)), file_(owned_),
      settings_(settingsFor(request, file_.header())), geometry_(geometryOf(settings_)),
      rect_(rectOf(settings_)) {}

HelpWindow::~HelpWindow() {
    if (saved_) {
        screen_.restore(*saved_);
    }
}

Outcome HelpWindow::open(std::uint16_t topic) {
    if (!file_.isOpen() || !load(topic, 1, -1)) {
        return Outcome{Outcome::Failed};
    }
    saved_ = screen_.save(rect_);
    screen_.showCursor(false);
    paint_ = Paint::Topic;
    return Outcome{Outcome::Handled};
}

bool HelpWindow::pageBarShown() const {
    return settings_.mousePageBar && shown_.layout.pageCount() > 1;
}

bool HelpWindow::onBackMark(const Event& event) const {
    return event.code == key::MouseLeft && event.row == rect_.top && event.col == rect_.left;
}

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

Outcome HelpWindow::handleKey(const Event& event) {
    if (list_) {
        return inIndex(event);
    }
    // Only Ctrl-Q R and Ctrl-Q C are commands here; any other second key is swallowed.
    if (auto command = command_.complete(event)) {
        if (command->letter == 'R') {
            return act(Action::FirstPage);
        }
        return command->letter == 'C' ? act(Action::LastPage) : Outcome{Outcome::Ignored};
    }
    if (event.code == key::MouseLeft) {
        return click(event);
    }
    Action action{};
    return findAction(keyTable, event.code, action) ? act(action) : Outcome{Outcome::Ignored};
}

// The topic index: its own pick list keys, the back keys and the back mark out of it, and a
// help request for the loop to open over it.
Outcome HelpWindow::inIndex(const Event& event) {
    if (event.code == key::HelpRequest) {
        return Outcome{Outcome::HelpWanted};
    }
    if (isBackKey(event) || onBackMark(event)) {
        return leaveIndex();
    }
    const Outcome outcome = list_->handleKey(event);
    if (outcome.kind == Outcome::Selected) {
        return chooseFromIndex(outcome.value);
    }
    if (outcome.kind == Outcome::Dismissed) {
        return Outcome{Outcome::Closed};
    }
    return outcome;
}

Outcome HelpWindow::act(Action action) {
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
        command_.start('Q');
        break;
    case Action::Follow:
        return follow();
    case Action::Back:
        return back();
    case Action::Index:
        return openIndex();
    case Action::Close:
        return Outcome{Outcome::Closed};
    }
    return Outcome{Outcome::Handled};
}

// A left click: the diamond goes back, the arrows and the bar turn pages, a cross-reference is
// highlighted by the first click and followed by the second. Clicks outside the window do nothing.
Outcome HelpWindow::click(const Event& event) {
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
        return Outcome{Outcome::Handled};
    }
    if (!rect_.contains(event.row, event.col)) {
        return Outcome{Outcome::Ignored};
    }
    const int hit = crossReferenceAt(shown_.text, shown_.layout, shown_.page, event.row - rect_.top,
                                     event.col - rect_.left, geometry_);
    if (hit < 0) {
        return Outcome{Outcome::Ignored};
    }
    if (hit == shown_.highlighted) {
        return follow();
    }
    moveHighlight(hit);
    return Outcome{Outcome::Handled};
}

Outcome HelpWindow::follow() {
    if (!isCrossReference(shown_.layout, shown_.highlighted)) {
        return Outcome{Outcome::Ignored};
    }
    const std::uint16_t target =
        shown_.layout.crossReferences[static_cast<std::size_t>(shown_.highlighted)].target;
    if (target == 0) {
        return openIndex();
    }
    const HistoryEntry here{shown_.topic, shown_.page, shown_.highlighted};
    if (!load(target, 1, -1)) {
        return Outcome{Outcome::Failed};
    }
    history_.push(here);
    paint_ = Paint::Topic;
    return Outcome{Outcome::Handled};
}

Outcome HelpWindow::back() {
    std::optional<HistoryEntry> earlier = history_.pop();
    if (!earlier) {
        return Outcome{Outcome::Ignored};
    }
    if (!load(earlier->topic, earlier->page, earlier->highlighted)) {
        return Outcome{Outcome::Failed};
    }
    paint_ = Paint::Topic;
    return Outcome{Outcome::WentBack};
}

// The topic index in the same window, read from the file the first time it is asked for.
Outcome HelpWindow::openIndex() {
    if (!file_.hasIndex()) {
        return Outcome{Outcome::Ignored};
    }
    if (!indexRead_) {
        index_ = readIndexTables(file_);
        indexRead_ = true;
    }
    if (!index_ || index_->labels.empty()) {
        return Outcome{Outcome::Ignored};
    }
    const Rect area = innerRect(rect_);
    const int columns = std::max(1, settings_.indexColumns);
    list_.emplace(area, index_->labels, columns, std::max(1, area.width() / columns));
    paint_ = Paint::Index;
    return Outcome{Outcome::IndexOpened};
}

Outcome HelpWindow::leaveIndex() {
    list_.reset();
    paint_ = Paint::Topic;
    return Outcome{Outcome::WentBack};
}

Outcome HelpWindow::chooseFromIndex(int entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= index_->topics.size()) {
        return Outcome{Outcome::Ignored};
    }
    const HistoryEntry here{shown_.topic, shown_.page, shown_.highlighted};
    list_.reset();
    if (!load(index_->topics[static_cast<std::size_t>(entry)], 1, -1)) {
        return Outcome{Outcome::Failed};
    }
    history_.push(here);
    paint_ = Paint::Topic;
    return Outcome{Outcome::Handled};
}

void HelpWindow::showPage(int page) {
    if (page == shown_.page) {
        return;
    }
    shown_.page = page;
    shown_.highlighted = shown_.layout.firstCrossReferenceOn(page);
    paint_ = Paint::Topic;
}

// Only the two cross-references concerned are drawn again.
void HelpWindow::moveHighlight(int to) {
    if (to == shown_.highlighted || !isCrossReference(shown_.layout, to)) {
        return;
    }
    if (paint_ == Paint::List) {
        paint_ = Paint::Highlight;
        unhighlighted_ = shown_.highlighted;
    } else if (paint_ == Paint::Highlight) {
        paint_ = Paint::Topic; // two moves before one draw: the whole page is simpler
    }
    shown_.highlighted = to;
}

// The window paints on the screen whose cells it saved when it opened.
void HelpWindow::draw(Screen&) {
    switch (paint_) {
    case Paint::List:
        break;
    case Paint::Highlight:
        drawCells(
            renderCrossReference(shown_.text, shown_.layout, unhighlighted_, false, geometry_));
        drawCells(
            renderCrossReference(shown_.text, shown_.layout, shown_.highlighted, true, geometry_));
        break;
    case Paint::Topic:
        drawTopic();
        break;
    case Paint::Index:
        drawFrame(indexTitle);
        drawMark(rect_.top, rect_.left, backMark);
        break;
    }
    paint_ = Paint::List;
    if (list_) {
        list_->draw(screen_, colour(colourText), colour(colourHighlight));
    }
}

void HelpWindow::drawTopic() {
    drawFrame(shown_.title);
    drawMark(rect_.top, rect_.left, backMark);
    drawPageMarks();
    if (settings_.pageIndicator) {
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
