// One help request, from finding the help file to the window on the topic.
#include "help_request.hpp"

namespace varnok::help {

HelpWindowRequest helpWindowRequest() {
    HelpWindowRequest request;
    request.leftColumn = 1;
    request.topRow = 1;
    request.bottomRow = helpWindowHeight;
    request.maxIndexColumns = 2;
    request.colours = helpWindowColors;
    return request;
}

OpenedHelpWindow openHelpWindow(Screen& screen, std::uint16_t topic, const SearchPlaces& places) {
    OpenedHelpFile opened = openHelpFile(helpFileName, places);
    OpenedHelpWindow result;
    result.status = opened.status;
    if (opened.status != statusOpened) {
        return result;
    }
    auto window = std::make_unique<HelpWindow>(screen, std::move(opened.file), helpWindowRequest());
    if (window->open(topic).kind == Outcome::Handled) {
        result.window = std::move(window);
    }
    return result;
}

} // namespace varnok::help
