// The program shell: paints the screen, runs the entry form and the calculations menu in their
// loop.
#pragma once

#include "help/help_hook.hpp"
#include "screen/entry_form.hpp"
#include "screen/key_source.hpp"
#include "screen/program_exit.hpp"
#include "screen/screen.hpp"
#include "stats/table.hpp"

#include <cstdint>
#include <functional>

namespace varnok {

class Shell {
public:
    // Shows a help topic; it reads further keys itself, and hookedKeys for lists that allow a help
    // request of their own. It may throw ProgramExit.
    using HelpHandler = std::function<void(std::uint16_t topic, KeySource& hookedKeys)>;

    Shell(Screen& screen, KeySource& keys, HelpHandler help = {});

    // Runs until Quit (exit code 0) or until something ends the program (its code and message).
    ProgramExit run();

    const stats::CountTable& table() const { return table_; }
    std::uint16_t helpTopic() const { return helpTopic_; }
    std::uint16_t menuChoice() const { return menuChoice_; }

private:
    enum class MenuClose { Selected, Dismissed, NotOpened };

    static constexpr int maxHelpDepth = 2; // a help request, and one opened from its topic index

    void startUp();
    void requestHelp();
    void editTable();
    Outcome runForm();
    MenuClose calculationsMenu();
    void choose(int item);

    Screen& screen_;
    HelpKeyHook keys_;
    HelpHandler help_;
    stats::CountTable table_;
    std::uint16_t helpTopic_ = 1;
    std::uint16_t menuChoice_ = 1;
    int helpDepth_ = 0;
    EntryForm form_;
};

} // namespace varnok
