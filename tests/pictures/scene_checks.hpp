// Reading a scene in tests: its texts by role, and the first two texts that overlap.
#pragma once

#include "pictures/scene.hpp"

#include <string>
#include <vector>

namespace varnok::pictures::checks {

inline std::vector<TextItem> texts(const Page& page, const std::string& role) {
    std::vector<TextItem> found;
    for (const TextItem& text : page.texts) {
        if (text.role == role) {
            found.push_back(text);
        }
    }
    return found;
}

inline std::vector<PathItem> paths(const Page& page, const std::string& role) {
    std::vector<PathItem> found;
    for (const PathItem& path : page.paths) {
        if (path.role == role) {
            found.push_back(path);
        }
    }
    return found;
}

inline std::vector<MarkItem> marks(const Page& page, const std::string& role) {
    std::vector<MarkItem> found;
    for (const MarkItem& mark : page.marks) {
        if (mark.role == role) {
            found.push_back(mark);
        }
    }
    return found;
}

inline const TextItem* textOf(const std::vector<TextItem>& texts, const std::string& text) {
    for (const TextItem& item : texts) {
        if (item.text == text) {
            return &item;
        }
    }
    return nullptr;
}

// "" when no two texts of the page overlap and every text is on the page; else what is wrong.
inline std::string layoutFault(const Page& page, double width) {
    const Box sheet{0, 0, width, page.height};
    for (std::size_t i = 0; i < page.texts.size(); ++i) {
        const TextItem& one = page.texts[i];
        if (!sheet.contains(one.box)) {
            return "'" + one.text + "' runs off the page";
        }
        for (std::size_t j = i + 1; j < page.texts.size(); ++j) {
            if (one.box.overlaps(page.texts[j].box)) {
                return "'" + one.text + "' overlaps '" + page.texts[j].text + "'";
            }
        }
    }
    return {};
}

// The horizontal position of a value on an axis, read from two of its written ticks.
inline double alongTicks(const TextItem& zero, const TextItem& one, double value) {
    return zero.at.x + value * (one.at.x - zero.at.x);
}

} // namespace varnok::pictures::checks
