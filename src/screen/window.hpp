// Framed windows: a frame with an optional centred title, over a saved part of the screen.
#pragma once

#include "screen.hpp"

#include <string_view>

namespace varnok {

// Code page 437 characters of one frame style.
struct FrameChars {
    std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// Double lines across, single lines down: the calculations menu and the help window.
inline constexpr FrameChars doubleAcrossFrame{0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};

// Draws the frame of rect; a non-empty title stands centred in the top line with a blank each side.
void drawFrame(Screen& screen, const Rect& rect, const FrameChars& chars, Attr frameAttr,
               std::string_view title = {}, Attr titleAttr = 0);

// The inside of a framed rectangle.
inline Rect innerRect(const Rect& rect) {
    return Rect{rect.top + 1, rect.left + 1, rect.bottom - 1, rect.right - 1};
}

// A window keeps what it covers, and the cursor, and puts them back when it closes.
class Window {
public:
    Window(Screen& screen, const Rect& rect) : screen_(screen), saved_(screen.save(rect)) {}
    ~Window() { close(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void close() {
        if (open_) {
            screen_.restore(saved_);
            open_ = false;
        }
    }
    const Rect& rect() const { return saved_.rect; }

private:
    Screen& screen_;
    SavedArea saved_;
    bool open_ = true;
};

} // namespace varnok
