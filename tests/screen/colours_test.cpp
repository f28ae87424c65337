// The table of colour roles as a terminal without colour shows it: the parts a user must tell
// apart stay apart.
#include "screen/colours.hpp"

#include <gtest/gtest.h>

namespace varnok {
namespace {

bool operator==(colours::Monochrome a, colours::Monochrome b) {
    return a.reverse == b.reverse && a.bold == b.bold;
}

TEST(ColourRoles, StayApartWithoutColour) {
    using namespace colours;
    struct Pair {
        const char* what;
        Attr one;
        Attr other;
    } pairs[] = {
        {"a field on the screen", field, screen},
        {"the menu's highlight among its items", menuHighlight, menuText},
        {"the highlighted cross-reference among the help text", helpWindow[helpHighlight],
         helpWindow[helpText]},
        {"the help frame around the help text", helpWindow[helpFrame], helpWindow[helpText]},
    };
    for (const Pair& p : pairs) {
        EXPECT_FALSE(monochromeOf(p.one) == monochromeOf(p.other)) << p.what;
    }
}

} // namespace
} // namespace varnok
