// One help request: find and open the help file, and a help window on a topic for the shell's
// stack.
#pragma once

#include "help_file.hpp"
#include "help_window.hpp"
#include "screen/screen.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace varnok::help {

inline constexpr const char* helpFileName = "vrnHELP.HLP";

// The help window of every request: columns 1 to the file's width of rows 1 to helpWindowHeight, a
// topic index of at most two columns, the help window colours.
HelpWindowRequest helpWindowRequest();

struct OpenedHelpWindow {
    int status = statusNotFound;        // statusOpened, or why the file cannot be opened
    std::unique_ptr<HelpWindow> window; // empty unless opened and the topic can be shown
    std::string failure() const { return openFailureMessage(status); }
};

// Opens the help file anew, so that every request starts with an empty history, and a window
// showing the topic; the file closes with the window. A topic that cannot be shown gives no
// window and leaves the screen as it was.
OpenedHelpWindow openHelpWindow(Screen& screen, std::uint16_t topic, const SearchPlaces& places);

} // namespace varnok::help
