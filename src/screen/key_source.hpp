// Where the shell's loop gets its keys: the terminal, a test script, or a decorator around either
// (HelpKeys).
#pragma once

#include "keys.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace varnok {

class KeySource {
public:
    virtual ~KeySource() = default;
    // Blocks until the next key or mouse press.
    virtual Event next() = 0;
};

// Thrown by ScriptedKeys when a test's script has no key left: the test fails instead of hanging.
struct ScriptExhausted : std::exception {
    const char* what() const noexcept override { return "the key script ran out"; }
};

// Keys for tests, by name: ScriptedKeys{"1", "0", "Tab", "Ctrl-J", "MouseLeft@9,26"}.
class ScriptedKeys : public KeySource {
public:
    ScriptedKeys() = default;
    ScriptedKeys(std::initializer_list<std::string> names);
    explicit ScriptedKeys(const std::vector<std::string>& names);

    void push(const std::string& name);
    void push(Event event) { events_.push_back(event); }
    // Each character of the text as a key of its own.
    void type(const std::string& text);

    Event next() override;
    bool empty() const { return position_ >= events_.size(); }
    std::size_t remaining() const { return events_.size() - position_; }

private:
    std::vector<Event> events_;
    std::size_t position_ = 0;
};

} // namespace varnok
