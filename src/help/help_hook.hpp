// The help key hook: every key of the form and the menu passes through it; it answers the help
// keys.
#pragma once

#include "screen/key_source.hpp"

#include <functional>
#include <utility>

namespace varnok {

class HelpKeyHook : public KeySource {
public:
    // onHelp runs for F1 and for both mouse buttons pressed together.
    explicit HelpKeyHook(KeySource& keys, std::function<void()> onHelp = {})
        : keys_(keys), onHelp_(std::move(onHelp)) {}
    // The next key that is not a help request: after help the hook waits for another key, so the
    // form and the menu never see a help key nor a stand-in for one.
    Event next() override;

private:
    KeySource& keys_;
    std::function<void()> onHelp_;
};

} // namespace varnok
