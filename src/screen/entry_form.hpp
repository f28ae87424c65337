// The data-entry form: whole-number fields edited in overtype mode under the form's key table.
#pragma once

#include "key_match.hpp"
#include "keys.hpp"
#include "outcome.hpp"
#include "screen.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace varnok {

struct NumberField {
    int row = 0;
    int col = 0;
    std::int32_t* value = nullptr; // the count the field edits
};

class EntryForm {
public:
    static constexpr int width = 5;
    static constexpr std::int32_t maxValue = 99999;

    // Fields in Tab order; Up and Down move between fields in the same column.
    explicit EntryForm(std::vector<NumberField> fields, Attr fieldAttr = colours::field);

    // Start a run at the first field, showing the values as they are.
    void start();
    Outcome handleKey(const Event& event);
    void draw(Screen& screen) const;

    int current() const { return current_; }
    int cursor() const { return cursor_; }
    const std::string& text(int field) const { return texts_[static_cast<std::size_t>(field)]; }

    // The value shown as the form shows it: digits left-aligned, then blanks.
    static std::string show(std::int32_t value);
    // A field's text read as a count, or -1 when it is not a whole number from 0 to 99999.
    static std::int32_t parse(const std::string& text);

private:
    enum class Action {
        Left,
        Right,
        WordLeft,
        WordRight,
        Home,
        EndOfText,
        DeleteLeft,
        DeleteHere,
        DeleteWord,
        ClearField,
        DeleteToEnd,
        DeleteToStart,
        RestoreField,
        Nothing,
        NextField,
        PreviousField,
        FieldBelow,
        FieldAbove,
        FirstField,
        LastField,
        Finish,
        NextPage,
        PreviousPage,
        Quit,
        CtrlK,
        CtrlQ,
    };
    struct KeyEntry {
        KeyCode key;
        Action action;
    };
    static const KeyEntry keyTable[];

    Outcome act(Action action);
    Outcome afterPrefix(TwoKeyCommand::Keys command, const Event& event);
    Outcome typeDigit(char digit);
    Outcome moveTo(int field);
    Outcome refuse();
    bool checkCurrent();
    void enter(int field);
    int fieldBelowOrAbove(int direction) const;
    int fieldAt(int row, int col) const;
    std::string& editText() { return texts_[static_cast<std::size_t>(current_)]; }
    int lastCharEnd() const;

    std::vector<NumberField> fields_;
    std::vector<std::string> texts_;
    Attr fieldAttr_;
    int current_ = 0;
    int cursor_ = 0;
    std::string entered_; // what the field held when the cursor entered it
    TwoKeyCommand command_;
};

} // namespace varnok
