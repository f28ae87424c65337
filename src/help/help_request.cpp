// One help request, from opening the help file to closing it.
#include "help_request.hpp"

#include "help_window.hpp"
#include "screen/program_exit.hpp"

namespace varnok::help {

HelpWindowRequest helpWindowRequest() {
    HelpWindowRequest request;
    request.leftColumn = 1;
    request.topRow = 1;
    request.bottomRow = 20;
    request.maxIndexColumns = 2;
    request.colours = helpWindowColors;
    return request;
}

void runHelpRequest(Screen& screen, KeySource& windowKeys, KeySource& indexKeys,
                    std::uint16_t topic, const SearchPlaces& places) {
    OpenedHelpFile opened = openHelpFile(helpFileName, helpWindowRequest(), places);
    if (opened.status != statusOpened) {
        throw ProgramExit{1, openFailureMessage(opened.status)};
    }
    // Whether the topic could be shown or not, the request ends here; should the window end by
    // an exception instead, the open file closes itself as it goes out of scope.
    showHelpTopic(screen, windowKeys, indexKeys, opened.file, topic);
    closeHelpFile(opened.file);
}

} // namespace varnok::help
