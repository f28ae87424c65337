// The help keys.
#include "help_keys.hpp"

namespace varnok {

Event HelpKeys::next() {
    for (;;) {
        Event event = keys_.next();
        if (event.code == key::None) {
            continue;
        }
        if (event.code == key::F1 || event.code == key::MouseBoth) {
            event.code = key::HelpRequest;
        }
        return event;
    }
}

} // namespace varnok
