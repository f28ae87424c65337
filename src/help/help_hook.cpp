// The help key hook.
#include "help_hook.hpp"

namespace varnok {

Event HelpKeyHook::next() {
    for (;;) {
        Event event = keys_.next();
        if (event.code == key::F1 || event.code == key::MouseBoth) {
            if (onHelp_) {
                onHelp_();
            }
            continue;
        }
        if (event.code == key::None) {
            continue;
        }
        return event;
    }
}

} // namespace varnok
