// The help key hook; until help is shown it only keeps the help keys away from the widgets.
#include "help_hook.hpp"

namespace varnok {

Event HelpKeyHook::next() {
    for (;;) {
        Event event = keys_.next();
        if (event.code == key::F1 || event.code == key::MouseBoth || event.code == key::None) {
            continue;
        }
        return event;
    }
}

} // namespace varnok
