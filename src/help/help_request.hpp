// One help request: find and open the help file, show a topic in the help window, close the file.
#pragma once

#include "help_file.hpp"
#include "screen/key_source.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <string>

namespace varnok::help {

inline constexpr const char* helpFileName = "vrnHELP.HLP";

// The help window of every request: columns 1 to the file's width of rows 1 to 20, a topic index
// of at most two columns, the help window colours.
HelpWindowRequest helpWindowRequest();

// Opens the help file anew (so every request starts with an empty history), shows the topic until
// the user closes the window, and closes the file. A topic that cannot be shown shows nothing.
// A help file that cannot be opened ends the program: throws ProgramExit{1, message}.
void runHelpRequest(Screen& screen, KeySource& windowKeys, KeySource& indexKeys,
                    std::uint16_t topic, const SearchPlaces& places);

} // namespace varnok::help
