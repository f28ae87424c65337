// The help window: one topic of an open help file, page by page, with its cross-references, the
// history of visited topics and the topic index.
#pragma once

#include "help_file.hpp"
#include "layout.hpp"
#include "screen/key_source.hpp"
#include "screen/screen.hpp"

#include <cstdint>

namespace varnok::help {

// Shows the topic and answers keys and mouse presses until the window closes. Keys of the topic
// come from windowKeys; the topic index is a pick list and reads indexKeys (the help key hook, so
// that a help request can be made from there). True when the user closed the window; false, with
// nothing shown, when the topic cannot be shown, and false when a topic followed, chosen or taken
// back cannot be loaded. The screen and the cursor under the window come back when it closes.
bool showHelpTopic(Screen& screen, KeySource& windowKeys, KeySource& indexKeys, HelpFile& file,
                   std::uint16_t topic);

// Moving the highlight between the cross-references of one page; `current` and the result are
// indices into the layout's list, and the result lies on the current one's page.
// Up: the nearest line above that has one (wrapping to the bottom), the last there at or left of
// the current column, else the first on that line.
int crossReferenceAbove(const TopicLayout& layout, int current);
// Down: the nearest line below (wrapping to the top), the first at or right of the current column,
// else the last on that line.
int crossReferenceBelow(const TopicLayout& layout, int current);
// Left and Right: the previous and next one of the page, wrapping at either end.
int crossReferenceBefore(const TopicLayout& layout, int current);
int crossReferenceAfter(const TopicLayout& layout, int current);

// The mouse page bar on the right frame column: barRows rows between the two arrows. The block
// stands at a row (from 0) proportional to the page; a click on the bar moves towards the click,
// at least one page, farther for a farther click.
int pageMarkRow(int page, int pageCount, int barRows);
int pageForBarClick(int page, int pageCount, int barRows, int clickedRow);

} // namespace varnok::help
