// libFuzzer target: any bytes as a help file, through the reader and the decoder alone: opening
// and checking, titles, decoding and checking every topic, the index tables. The layout and the
// page drawing have a target of their own (help_pages_fuzz.cpp), so that this one runs at full
// speed.
#include "help/help_file.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace varnok::help;

// Topics read per input; a file can name 10923 topics sharing one long text, and the fuzzer should
// spend its time on variety rather than on repeats.
constexpr std::uint32_t topicsPerInput = 48;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void readTopic(HelpFile& file, std::uint32_t topic) {
    std::optional<std::string> title = readTopicTitle(file, topic);
    if (!loadTopicText(file, topic)) {
        check(file.topicText().empty());
        return;
    }
    check(title.has_value());
    std::span<const std::uint8_t> text = file.topicText();
    check(!text.empty() && text.back() == 0 && text.size() <= file.topicBuffer().size());
    // What the reader passes on is a text the layout may trust.
    check(checkTopicText(text, file.topicCount()) == text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto source = std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size));
    OpenedHelpFile opened = openHelpSource(std::move(source));
    if (opened.status != statusOpened) {
        check(!opened.file.isOpen());
        return 0;
    }
    HelpFile& file = opened.file;
    const std::uint32_t count = file.topicCount();
    for (std::uint32_t topic = 0; topic <= std::min(count + 1, topicsPerInput); ++topic) {
        readTopic(file, topic);
    }
    if (count > topicsPerInput) {
        readTopic(file, count); // the last topic: positions far into the tables
    }
    if (auto index = readIndexTables(file)) {
        check(index->topics.size() == file.header().indexCount);
        for (std::uint16_t topic : index->topics) {
            check(topic >= 1 && topic <= count);
        }
    }
    closeHelpFile(file);
    check(!file.isOpen() && !loadTopicText(file, 1));
    return 0;
}
