// The help key hook: every key of the form and the menu passes through it; it answers the help keys.
#pragma once

#include "screen/key_source.hpp"

namespace varnok {

class HelpKeyHook : public KeySource {
public:
    explicit HelpKeyHook(KeySource& keys) : keys_(keys) {}
    // Returns the next key that is not a help request; F1 and both mouse buttons never get through.
    Event next() override;

private:
    KeySource& keys_;
};

} // namespace varnok
