// A window on the shell's stack: the entry form or the calculations menu at the bottom, help
// windows over them. The loop draws the top one, makes it visible, reads a key and hands it over.
#pragma once

#include "keys.hpp"
#include "outcome.hpp"
#include "screen.hpp"

#include <cstdint>
#include <optional>

namespace varnok {

class Layer {
public:
    // What the loop does with a layer's outcomes depends on what it is.
    enum class Kind { Form, Menu, Help, Measures };

    virtual ~Layer() = default;
    virtual Kind kind() const = 0;
    // Paints what changed since the last draw; the loop flushes the screen after it.
    virtual void draw(Screen& screen) = 0;
    virtual Outcome handleKey(const Event& event) = 0;
    // The help topic of a window that has one of its own; the others show the step's topic.
    virtual std::optional<std::uint16_t> helpTopic() const { return std::nullopt; }
};

} // namespace varnok
