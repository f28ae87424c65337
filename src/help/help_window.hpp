// The help window: one topic of an open help file, page by page, with its cross-references, the
// history of visited topics and the topic index.
#pragma once

#include "help_file.hpp"
#include "help_window_settings.hpp"
#include "layout.hpp"
#include "screen/key_match.hpp"
#include "screen/layer.hpp"
#include "screen/pick_list.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::help {

// One help window on the shell's stack: a topic of an open help file page by page, its
// cross-references, the history of visited topics and the topic index, a pick list in the same
// window. The screen and the cursor under it come back when the window is destroyed.
class HelpWindow : public Layer {
public:
    // Over a file the caller keeps open, or over a file of its own, closed with the window; where
    // the request asks, as wide as the file says.
    HelpWindow(Screen& screen, HelpFile& file, const HelpWindowRequest& request = {});
    HelpWindow(Screen& screen, HelpFile&& file, const HelpWindowRequest& request = {});
    ~HelpWindow() override;
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    // Loads the first topic and saves what the window will cover: Outcome::Handled, or
    // Outcome::Failed with nothing shown when the topic cannot be shown.
    Outcome open(std::uint16_t topic);

    Kind kind() const override { return Kind::Help; }
    void draw(Screen& screen) override;
    // Stays (Handled, IndexOpened, WentBack, Ignored), or Closed as the user asked, or Failed on a
    // topic followed, chosen or taken back that cannot be loaded. A help request in the topic
    // index is HelpWanted: help opens over the index and leaves it as it was.
    Outcome handleKey(const Event& event) override;

    // The topics to go back to; every window starts with an empty one.
    const HelpHistory& history() const { return history_; }

private:
    enum class Action {
        Up,
        Down,
        Left,
        Right,
        PreviousPage,
        NextPage,
        FirstPage,
        LastPage,
        CtrlQ,
        Follow,
        Back,
        Index,
        Close
    };
    struct KeyEntry {
        KeyCode key;
        Action action;
    };
    static const KeyEntry keyTable[];

    // The topic on show: its own copy of the text, since the file's topic buffer serves every load.
    struct ShownTopic {
        std::uint16_t topic = 0;
        std::vector<std::uint8_t> text;
        std::string title;
        TopicLayout layout;
        int page = 1;
        int highlighted = -1;
    };

    // What the next draw paints: nothing new, the two cross-references whose highlight moved, the
    // whole topic, or the index's frame with its list.
    enum class Paint { List, Highlight, Topic, Index };

    Attr colour(int entry) const { return settings_.colours[static_cast<std::size_t>(entry)]; }
    bool pageBarShown() const;
    bool onBackMark(const Event& event) const;
    bool load(std::uint16_t topic, int page, int highlighted);

    Outcome inIndex(const Event& event);
    Outcome act(Action action);
    Outcome click(const Event& event);
    Outcome follow();
    Outcome back();
    Outcome openIndex();
    Outcome chooseFromIndex(int entry);
    Outcome leaveIndex();
    void showPage(int page);
    void moveHighlight(int to);

    void drawTopic();
    void drawFrame(const std::string& title);
    void drawMark(int row, int col, std::uint8_t mark);
    void drawPageMarks();
    void drawCells(const std::vector<PlacedCell>& cells);

    Screen& screen_;
    HelpFile owned_;
    HelpFile& file_;
    HelpWindowSettings settings_;
    PageGeometry geometry_;
    Rect rect_;
    ShownTopic shown_;
    std::optional<SavedArea> saved_; // what the window covers, put back when it goes
    std::optional<HelpIndex> index_;
    bool indexRead_ = false;
    std::optional<PickList> list_; // the topic index while it is shown
    HelpHistory history_;
    TwoKeyCommand command_;
    Paint paint_ = Paint::Topic;
    int unhighlighted_ = -1; // for Paint::Highlight: the cross-reference that lost the highlight
};

// Moving the highlight between the cross-references of one page; `current` and the result are
// indices into the layout's list, and the result lies on the current one's page.
// Up: the nearest line above that has one (wrapping to the bottom), the last there at or left of
// the current column, else the first on that line.
int crossReferenceAbove(const TopicLayout& layout, int current);
// Down: the nearest line below (wrapping to the top), the first at or right of the current column,
// else the last on that line.
int crossReferenceBelow(const TopicLayout& layout, int current);
// Left and Right: the previous and next one of the page, wrapping at either end.
int crossReferenceBefore(const TopicLayout& layout, int current);
int crossReferenceAfter(const TopicLayout& layout, int current);

// The mouse page bar on the right frame column: barRows rows between the two arrows. The block
// stands at a row (from 0) proportional to the page; a click on the bar moves towards the click,
// at least one page, farther for a farther click.
int pageMarkRow(int page, int pageCount, int barRows);
int pageForBarClick(int page, int pageCount, int barRows, int clickedRow);

} // namespace varnok::help
