// How long a help request takes: finding and opening the shipped help file, loading, laying out
// and drawing its longest topic.
#include "help/help_file.hpp"
#include "help/help_window_settings.hpp"
#include "help/layout.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace varnok::help;

const std::string helpFileName = "vrnHELP.HLP";

// The help file is found as the program finds it beside itself in the build tree: PATH is left out
// so that an installed copy elsewhere cannot stand in for the one just built.
SearchPlaces buildTreePlaces() {
    SearchPlaces places;
    places.programPath = std::string(VARNOK_BUILD_DIR) + "/varnok";
    return places;
}

// The open file with its longest topic loaded (by decoded length), or why there is none.
struct LongestTopic {
    OpenedHelpFile opened;
    std::uint32_t topic = 0;
    std::string problem;
};

LongestTopic openLongestTopic() {
    LongestTopic longest;
    longest.opened = openHelpFile(helpFileName, buildTreePlaces());
    if (longest.opened.status != statusOpened) {
        longest.problem = "the help file does not open from " + std::string(VARNOK_BUILD_DIR) +
                          ": " + openFailureMessage(longest.opened.status);
        return longest;
    }
    HelpFile& file = longest.opened.file;
    std::size_t longestLength = 0;
    for (std::uint32_t topic = 1; topic <= file.topicCount(); ++topic) {
        if (loadTopicText(file, topic) && file.topicText().size() > longestLength) {
            longestLength = file.topicText().size();
            longest.topic = topic;
        }
    }
    if (longest.topic == 0 || !loadTopicText(file, longest.topic)) {
        longest.problem = "the help file has no topic that can be shown";
    }
    return longest;
}

// The topic text copied out, so that the measured calls see the same bytes on every iteration.
std::vector<std::uint8_t> copyOfText(const HelpFile& file) {
    std::span<const std::uint8_t> text = file.topicText();
    return {text.begin(), text.end()};
}

// The window a help request opens over the file, as the program asks for it.
PageGeometry windowGeometry(const HelpFile& file) {
    return geometryOf(settingsFor(HelpWindowRequest{}, file.header()));
}

void describe(benchmark::State& state, const LongestTopic& longest, std::size_t length, int pages) {
    state.SetLabel("topic " + std::to_string(longest.topic) + ", " + std::to_string(length) +
                   " bytes, " + std::to_string(pages) + " pages");
}

void BM_OpenHelpFile(benchmark::State& state) {
    SearchPlaces places = buildTreePlaces();
    for (auto _ : state) {
        OpenedHelpFile opened = openHelpFile(helpFileName, places);
        if (opened.status != statusOpened) {
            state.SkipWithError(openFailureMessage(opened.status).c_str());
            break;
        }
        closeHelpFile(opened.file);
    }
}
BENCHMARK(BM_OpenHelpFile)->Unit(benchmark::kMicrosecond);

void BM_LoadLongestTopic(benchmark::State& state) {
    LongestTopic longest = openLongestTopic();
    if (!longest.problem.empty()) {
        state.SkipWithError(longest.problem.c_str());
        return;
    }
    for (auto _ : state) {
        bool loaded = loadTopicText(longest.opened.file, longest.topic);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadLongestTopic)->Unit(benchmark::kMicrosecond);

void BM_LayoutLongestTopic(benchmark::State& state) {
    LongestTopic longest = openLongestTopic();
    if (!longest.problem.empty()) {
        state.SkipWithError(longest.problem.c_str());
        return;
    }
    std::vector<std::uint8_t> text = copyOfText(longest.opened.file);
    PageGeometry geometry = windowGeometry(longest.opened.file);
    TopicLayout layout;
    for (auto _ : state) {
        layout = layoutTopic(text, geometry);
        benchmark::DoNotOptimize(layout);
    }
    describe(state, longest, text.size(), layout.pageCount());
}
BENCHMARK(BM_LayoutLongestTopic)->Unit(benchmark::kMicrosecond);

// Every page of the topic drawn once, with its first cross-reference highlighted as on opening.
void BM_RenderLongestTopicPages(benchmark::State& state) {
    LongestTopic longest = openLongestTopic();
    if (!longest.problem.empty()) {
        state.SkipWithError(longest.problem.c_str());
        return;
    }
    std::vector<std::uint8_t> text = copyOfText(longest.opened.file);
    PageGeometry geometry = windowGeometry(longest.opened.file);
    TopicLayout layout = layoutTopic(text, geometry);
    for (auto _ : state) {
        for (int page = 1; page <= layout.pageCount(); ++page) {
            PageCells cells =
                renderPage(text, layout, page, layout.firstCrossReferenceOn(page), geometry);
            benchmark::DoNotOptimize(cells);
        }
    }
    describe(state, longest, text.size(), layout.pageCount());
}
BENCHMARK(BM_RenderLongestTopicPages)->Unit(benchmark::kMicrosecond);

// What one press of F1 costs before the window is painted: open, load, lay out, draw page 1, close.
void BM_HelpRequestLongestTopic(benchmark::State& state) {
    LongestTopic longest = openLongestTopic();
    if (!longest.problem.empty()) {
        state.SkipWithError(longest.problem.c_str());
        return;
    }
    SearchPlaces places = buildTreePlaces();
    for (auto _ : state) {
        OpenedHelpFile opened = openHelpFile(helpFileName, places);
        loadTopicText(opened.file, longest.topic);
        PageGeometry geometry = windowGeometry(opened.file);
        TopicLayout layout = layoutTopic(opened.file.topicText(), geometry);
        PageCells cells = renderPage(opened.file.topicText(), layout, 1,
                                     layout.firstCrossReferenceOn(1), geometry);
        benchmark::DoNotOptimize(cells);
        closeHelpFile(opened.file);
    }
}
BENCHMARK(BM_HelpRequestLongestTopic)->Unit(benchmark::kMicrosecond);

} // namespace
