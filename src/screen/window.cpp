// Drawing window frames.
#include "window.hpp"

#include <string>

namespace varnok {

void drawFrame(Screen& screen, const Rect& rect, const FrameChars& chars, Attr frameAttr,
               std::string_view title, Attr titleAttr) {
    const int inner = rect.width() - 2;
    std::string top(1, static_cast<char>(chars.topLeft));
    top.append(static_cast<std::size_t>(inner), static_cast<char>(chars.horizontal));
    top += static_cast<char>(chars.topRight);
    std::string bottom(1, static_cast<char>(chars.bottomLeft));
    bottom.append(static_cast<std::size_t>(inner), static_cast<char>(chars.horizontal));
    bottom += static_cast<char>(chars.bottomRight);

    screen.put(rect.top, rect.left, top, frameAttr);
    const std::string side(1, static_cast<char>(chars.vertical));
    for (int r = rect.top + 1; r < rect.bottom; ++r) {
        screen.put(r, rect.left, side, frameAttr);
        screen.put(r, rect.right, side, frameAttr);
    }
    screen.put(rect.bottom, rect.left, bottom, frameAttr);

    if (!title.empty() && inner > 0) {
        std::string shown = " " + std::string(title) + " ";
        if (static_cast<int>(shown.size()) > inner) {
            shown.resize(static_cast<std::size_t>(inner));
        }
        int col = rect.left + 1 + (inner - static_cast<int>(shown.size())) / 2;
        screen.put(rect.top, col, shown, titleAttr);
    }
}

} // namespace varnok
