// The help keys: F1 and both mouse buttons pressed together ask for help wherever they are
// pressed, so they are recognised once, here, between the terminal and the widgets.
#pragma once

#include "key_source.hpp"

namespace varnok {

class HelpKeys : public KeySource {
public:
    explicit HelpKeys(KeySource& keys) : keys_(keys) {}
    // The next key, with a help key turned into one key::HelpRequest event (at the same place,
    // for a mouse press); nothing-read events are skipped.
    Event next() override;

private:
    KeySource& keys_;
};

} // namespace varnok
