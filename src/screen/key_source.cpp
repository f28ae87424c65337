// Scripted keys for tests: they run out loudly instead of blocking.
#include "key_source.hpp"

#include <stdexcept>

namespace varnok {

ScriptedKeys::ScriptedKeys(std::initializer_list<std::string> names) {
    for (const auto& name : names) {
        push(name);
    }
}

ScriptedKeys::ScriptedKeys(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        push(name);
    }
}

void ScriptedKeys::push(const std::string& name) {
    auto event = eventFromName(name);
    if (!event) {
        throw std::invalid_argument("unknown key name in script: " + name);
    }
    events_.push_back(*event);
}

void ScriptedKeys::type(const std::string& text) {
    for (char c : text) {
        events_.push_back(Event{key::character(c)});
    }
}

Event ScriptedKeys::next() {
    if (position_ >= events_.size()) {
        throw ScriptExhausted{};
    }
    return events_[position_++];
}

} // namespace varnok
