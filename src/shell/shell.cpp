// The program shell: start-up, the first table entry, then the calculations menu in a loop.
#include "shell.hpp"

#include "menu.hpp"
#include "results.hpp"
#include "screen/pick_list.hpp"
#include "screen/window.hpp"
#include "screen_template.hpp"

#include <new>
#include <string>
#include <vector>

namespace varnok {
namespace {

constexpr Attr fieldAttr = 0x70;     // black on light grey
constexpr Attr menuTextAttr = 0x0E;  // yellow on black
constexpr Attr menuFrameAttr = 0x0A; // light green on black
constexpr Attr menuHighlight = 0x6E; // yellow on brown
constexpr Rect menuRect{4, 46, 15, 75};
constexpr int menuWidth = 28;

// Whatever colour the terminal had before the program started.
constexpr Attr startupAttr = 0x07;

std::vector<NumberField> tableFields(stats::CountTable& table) {
    return {{9, 16, &table.a}, {9, 26, &table.b}, {13, 16, &table.c}, {13, 26, &table.d}};
}

} // namespace

Shell::Shell(Screen& screen, KeySource& keys, HelpHandler help)
    : screen_(screen), keys_(keys, [this] { requestHelp(); }), help_(std::move(help)),
      form_(tableFields(table_), fieldAttr) {}

// Help asked for in the help window's topic index opens a second window over the first. One such
// level is enough; deeper ones would each hold the help file and a saved screen open until the
// program ran out of files and ended, so a help key there only beeps.
void Shell::requestHelp() {
    if (!help_) {
        return;
    }
    if (helpDepth_ >= maxHelpDepth) {
        screen_.beep();
        return;
    }
    ++helpDepth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{helpDepth_};
    help_(helpTopic_, keys_);
}

void Shell::startUp() {
    screen_.clear(startupAttr);
    helpTopic_ = 1;
    paintTemplate(screen_);
    table_ = {};
    editTable();
    screen_.put(promptRow, promptCol, std::string(38, ' '), screenAttr);
    menuChoice_ = 1;
}

ProgramExit Shell::run() {
    try {
        startUp();
        for (;;) {
            MenuClose closed = calculationsMenu();
            if (closed == MenuClose::NotOpened) {
                return ProgramExit{1, "Program unable to continue."};
            }
            if (closed == MenuClose::Dismissed) {
                continue;
            }
            if (menuChoice_ == quitItem) {
                screen_.clear(startupAttr);
                return ProgramExit{0, ""};
            }
            choose(menuChoice_);
        }
    } catch (const ProgramExit& exit) {
        return exit;
    }
}

// Esc and the other quit keys do not leave the table: the form starts again at the first field.
void Shell::editTable() {
    for (;;) {
        form_.start();
        if (runForm().kind != Outcome::Quit) {
            return;
        }
    }
}

Outcome Shell::runForm() {
    for (;;) {
        form_.draw(screen_);
        Outcome outcome = form_.handleKey(keys_.next());
        if (outcome.kind == Outcome::Refused) {
            screen_.beep();
        } else if (outcome.kind == Outcome::Done || outcome.kind == Outcome::Quit) {
            form_.draw(screen_);
            return outcome;
        }
    }
}

Shell::MenuClose Shell::calculationsMenu() {
    if (menuChoice_ < 1 || menuChoice_ > quitItem) {
        menuChoice_ = 1;
    }
    try {
        Window window(screen_, menuRect);
        std::vector<std::string> labels;
        for (const auto& item : menuItems()) {
            labels.emplace_back(item.label);
        }
        PickList list(innerRect(menuRect), std::move(labels), 1, menuWidth);
        list.select(menuChoice_ - 1);
        screen_.showCursor(false);
        drawFrame(screen_, menuRect, doubleAcrossFrame, menuFrameAttr);
        for (;;) {
            list.draw(screen_, menuTextAttr, menuHighlight);
            Outcome outcome = list.handleKey(keys_.next());
            if (outcome.kind == Outcome::Selected || outcome.kind == Outcome::Dismissed) {
                menuChoice_ = static_cast<std::uint16_t>(list.selected() + 1);
                return outcome.kind == Outcome::Selected ? MenuClose::Selected
                                                         : MenuClose::Dismissed;
            }
        }
    } catch (const std::bad_alloc&) {
        return MenuClose::NotOpened;
    }
}

void Shell::choose(int number) {
    const MenuItem& item = menuItems()[static_cast<std::size_t>(number - 1)];
    if (item.helpTopic) {
        helpTopic_ = *item.helpTopic;
    }
    if (item.analysis) {
        showResult(screen_, item.analysis(table_));
    } else if (number == returnToTableItem) {
        screen_.put(promptRow, promptCol, reentryPrompt, screenAttr);
        editTable();
        screen_.put(promptRow, promptCol, std::string(38, ' '), screenAttr);
    }
}

} // namespace varnok
