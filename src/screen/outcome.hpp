// What a widget tells the shell's loop after one key; only the loop decides what happens next.
// Every widget on the loop's stack answers with this one type.
#pragma once

namespace varnok {

struct Outcome {
    enum Kind {
        Ignored,     // the key means nothing here
        Handled,     // the widget changed its state and stays
        Refused,     // the move was refused: the loop beeps
        Done,        // the form ended with its fields checked
        Quit,        // the form was left without a check
        Selected,    // a pick list item was chosen (value: its index)
        Dismissed,   // the pick list was left without a choice
        IndexOpened, // the help window turned to its topic index and stays
        WentBack,    // the help window went back to an earlier topic or out of its index and stays
        Closed,      // the window closed as the user asked: the loop takes it off the stack
        Failed,      // the window cannot go on (a help topic that cannot be shown): off the stack
        HelpWanted,  // a help request this widget leaves to the loop: help opens over it
        HelpUnavailable, // the help file cannot be opened (value: its status): the program ends
        MeasuresWanted,  // F2 in the form or the menu: the More measures window opens over it
    };
    Kind kind = Ignored;
    int value = 0;

    // The window stays open: the loop draws it again and reads the next key for it.
    bool stays() const {
        return kind == Ignored || kind == Handled || kind == Refused || kind == IndexOpened ||
               kind == WentBack;
    }
    bool operator==(const Outcome&) const = default;
};

} // namespace varnok
