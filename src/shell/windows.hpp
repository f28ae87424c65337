// The shell's own windows on its stack: the table entry form and the calculations menu.
#pragma once

#include "screen/entry_form.hpp"
#include "screen/layer.hpp"
#include "screen/pick_list.hpp"
#include "screen/window.hpp"
#include "stats/table.hpp"

#include <cstdint>

namespace varnok {

// The four counts on the drawn table. Esc and the other quit keys do not leave the table: the
// form starts again at the first field. Ends with Done once the fields are checked.
class FormWindow : public Layer {
public:
    explicit FormWindow(stats::CountTable& table);
    // The table as the fields show it now: a field being edited counts as typed when it holds a
    // whole number from 0 to 99999, as it was otherwise. The table itself changes only on a check.
    stats::CountTable shownTable() const;

    Kind kind() const override { return Kind::Form; }
    void draw(Screen& screen) override { form_.draw(screen); }
    Outcome handleKey(const Event& event) override;

private:
    stats::CountTable& table_;
    EntryForm form_;
};

// The calculations menu over the right of the screen; what it covered comes back when it goes.
// Ends with Selected or Dismissed, the value being the highlighted item's index either way.
class MenuWindow : public Layer {
public:
    // Opens with the item `choice` (from 1) highlighted.
    MenuWindow(Screen& screen, std::uint16_t choice);

    Kind kind() const override { return Kind::Menu; }
    void draw(Screen& screen) override;
    Outcome handleKey(const Event& event) override;

private:
    Window window_;
    PickList list_;
};

} // namespace varnok
