// What a widget tells its caller after one key; only the shell's loop decides what happens next.
#pragma once

namespace varnok {

struct Outcome {
    enum Kind {
        Ignored,   // the key means nothing here
        Handled,   // the widget changed its state
        Refused,   // the move was refused: the caller beeps
        Done,      // the form ended (value: how, see EntryForm::End)
        Quit,      // the form was left without a check
        Selected,  // a pick list item was chosen (value: its index)
        Dismissed, // the pick list was left without a choice
    };
    Kind kind = Ignored;
    int value = 0;

    bool operator==(const Outcome&) const = default;
};

} // namespace varnok
