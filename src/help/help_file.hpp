// The help file reader: finds, opens and checks vrnHELP.HLP, and reads its titles, topics and
// index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnok::help {

// The statuses of openHelpFile. Any other non-zero status is the system's errno from opening or
// reading the file.
inline constexpr int statusOpened = 0;
inline constexpr int statusNotFound = 2;
inline constexpr int statusShortHeader = 100;
inline constexpr int statusInvalidFormat = 106;
inline constexpr int statusNoMemory = 203;

inline constexpr std::size_t headerSize = 28;

// The bytes of a decoded topic text that are not characters; 1, 2 and 3 switch the special
// attributes. A cross-reference is code 4, two target bytes, a delimiter, its visible text and a
// delimiter again.
namespace textCode {
inline constexpr std::uint8_t end = 0;
inline constexpr std::uint8_t crossReference = 4;
inline constexpr std::uint8_t delimiter = 5;
inline constexpr std::uint8_t pageBreak = 12;
inline constexpr std::uint8_t lineBreak = 13;
inline constexpr bool isCode(std::uint8_t b) {
    return b <= delimiter || b == pageBreak || b == lineBreak;
}
} // namespace textCode
inline constexpr std::size_t directoryEntrySize = 6;
inline constexpr std::uint32_t noText = 0xFFFFFFFF;
// The format's own limits: beyond them a file is refused as invalid.
inline constexpr std::uint32_t maxTopicCount = 10923;
inline constexpr std::uint32_t maxTitleTableSize = 65535;
inline constexpr int minWindowWidth = 5;
inline constexpr int maxWindowWidth = 80;

// The eight colours of the help window: frame, text, title, highlighted cross-reference, other
// cross-references, special attributes 1 to 3.
using HelpColours = std::array<std::uint8_t, 8>;
inline constexpr int colourFrame = 0;
inline constexpr int colourText = 1;
inline constexpr int colourTitle = 2;
inline constexpr int colourHighlight = 3;
inline constexpr int colourCrossReference = 4; // special attributes 1 to 3 are entries 5 to 7
inline constexpr HelpColours helpWindowColors{0x70, 0x0E, 0xCF, 0x4E, 0x0E, 0x70, 0x70, 0x70};

struct HelpFileHeader {
    std::array<std::uint8_t, 4> signature{};
    std::uint16_t topicCount = 0;
    std::uint16_t bufferSize = 0;
    std::uint16_t indexCount = 0;
    std::uint8_t titleSize = 0;
    std::uint8_t windowWidth = 0;
    std::array<std::uint8_t, 16> commonChars{};
};

// Parses the 28 header bytes (little-endian); says nothing yet about whether they make sense.
HelpFileHeader parseHeader(std::span<const std::uint8_t, headerSize> bytes);

// Where the caller wants the window, as openHelpFile is asked for it.
struct HelpWindowRequest {
    int leftColumn = 1;
    int topRow = 1;
    int bottomRow = 20;
    int maxIndexColumns = 2;
    HelpColours colours = helpWindowColors;
};

// The window as the open file keeps it: the request, the file's width and the index columns that
// fit.
struct HelpWindowSettings {
    int leftColumn = 1;
    int topRow = 1;
    int height = 20;
    int width = 80;
    int indexColumns = 0;
    HelpColours colours = helpWindowColors;
    bool framed = true;
    bool pageIndicator = true;
    bool mousePageBar = true;
};

// The topic index can use (windowWidth - 4) / (titleSize - 1) columns at most, and none without
// titles.
int indexColumnsFor(int requested, int windowWidth, int titleSize);

// What the help file is read through: a file descriptor, or bytes in memory for tests and fuzzing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at offset into out; sets got to the number read.
    // Returns 0, or the errno of a failed read.
    virtual int readAt(std::uint64_t offset, std::span<std::uint8_t> out,
                       std::size_t& got) const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    int readAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) const override;

private:
    std::vector<std::uint8_t> bytes_;
};

// One topic visited earlier in the help window, to go back to.
struct HistoryEntry {
    std::uint16_t topic = 0;
    int page = 1;
    int highlighted = -1; // index into the topic's cross-references, -1 for none
};

// The 19 most recent topics; pushing onto a full history drops the oldest.
class HelpHistory {
public:
    static constexpr std::size_t capacity = 19;
    void push(const HistoryEntry& entry);
    std::optional<HistoryEntry> pop();
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::vector<HistoryEntry> entries_;
};

// The titles and entries of the topic index, read when the index is first shown.
struct HelpIndex {
    std::vector<std::uint16_t> topics; // in the order the index lists them
    std::vector<std::string> labels;   // one space and the topic's title, for each entry
};

// An open help file: the source, the header, the topic buffer and the window settings. Closes
// itself when it goes out of scope; an empty (default) HelpFile is the "no open file" handle.
class HelpFile {
public:
    HelpFile() = default;
    HelpFile(std::unique_ptr<ByteSource> source, const HelpFileHeader& header,
             const HelpWindowSettings& window);
    HelpFile(HelpFile&&) noexcept = default;
    HelpFile& operator=(HelpFile&&) noexcept = default;
    HelpFile(const HelpFile&) = delete;
    HelpFile& operator=(const HelpFile&) = delete;
    ~HelpFile() = default;

    bool isOpen() const { return source_ != nullptr; }
    void close();

    const HelpFileHeader& header() const { return header_; }
    const HelpWindowSettings& window() const { return window_; }
    std::uint16_t topicCount() const { return header_.topicCount; }
    // The index is offered when the header lists entries and at least one column fits.
    bool hasIndex() const;

    // The whole topic buffer, and the decoded text of the topic last loaded (up to and with its
    // end code; empty when no topic is loaded).
    std::span<const std::uint8_t> topicBuffer() const { return buffer_; }
    std::span<const std::uint8_t> topicText() const;
    std::uint16_t loadedTopic() const { return loadedTopic_; }

    HelpHistory history;

private:
    friend std::optional<std::string> readTopicTitle(const HelpFile& file, std::uint32_t topic);
    friend bool loadTopicText(HelpFile& file, std::uint32_t topic);
    friend std::optional<HelpIndex> readIndexTables(const HelpFile& file);

    std::unique_ptr<ByteSource> source_;
    HelpFileHeader header_;
    HelpWindowSettings window_;
    std::vector<std::uint8_t> buffer_;
    std::size_t textLength_ = 0;
    std::uint16_t loadedTopic_ = 0;
};

// The places searched for the help file, in order after the name itself (in the current directory).
struct SearchPlaces {
    std::optional<std::string> programPath;   // the running program's own path
    std::optional<std::string> pathVariable;  // the value of PATH
    std::optional<std::string> dataDirectory; // the install data directory, searched last
};

// The running program's path (/proc/self/exe), PATH from the environment, and the caller's data
// directory.
SearchPlaces systemSearchPlaces(std::optional<std::string> dataDirectory = std::nullopt);
// The running program's own path, however long; empty when the system cannot tell.
std::string runningProgramPath();

// Every candidate name in search order; pure, no file is looked at.
std::vector<std::string> helpFileCandidates(const std::string& name, const SearchPlaces& places);

struct FoundHelpFile {
    bool found = false;
    std::string fullName; // the name itself when nothing is found
};

// The first candidate that is a regular file (a directory, device or pipe of that name is not the
// file).
FoundHelpFile findHelpFile(const std::string& name, const SearchPlaces& places);
FoundHelpFile findHelpFile(const std::string& name);

struct OpenedHelpFile {
    int status = statusNotFound;
    HelpFile file; // open only for status 0
};

// Finds the file, opens it read-only and checks its header and tables.
OpenedHelpFile openHelpFile(const std::string& name, const HelpWindowRequest& request,
                            const SearchPlaces& places);
OpenedHelpFile openHelpFile(const std::string& name, const HelpWindowRequest& request = {});
// The same checks on a source already at hand (a file in memory).
OpenedHelpFile openHelpSource(std::unique_ptr<ByteSource> source, const HelpWindowRequest& request);

// Closes the file and frees its buffer; the handle becomes empty. Nothing happens for an empty one.
void closeHelpFile(HelpFile& file);

// The topic's title: empty when it has none, nullopt when the topic is out of range or its title
// record is broken or cannot be read.
std::optional<std::string> readTopicTitle(const HelpFile& file, std::uint32_t topic);

// Loads and decodes the topic into the topic buffer; false when it cannot be shown (out of range,
// no text, a broken directory entry, title or text).
bool loadTopicText(HelpFile& file, std::uint32_t topic);

// Decodes stored bytes in place: they sit in the last stored.size() bytes of buffer and are decoded
// from position 0 on. Returns the decoded length, or nullopt when the code is cut off, ends in a
// filler of 15, would write past the buffer or over stored bytes not yet read.
std::optional<std::size_t> decodeInPlace(std::span<std::uint8_t> buffer, std::size_t storedLength,
                                         const std::array<std::uint8_t, 16>& commonChars);

// Checks a decoded text: it has an end code, shows at least one page, and every cross-reference
// has its two target bytes, a target of 0 to topicCount and both delimiters around a visible text
// free of codes 1-4, 12 and 0. Returns the length up to and with the end code.
std::optional<std::size_t> checkTopicText(std::span<const std::uint8_t> text,
                                          std::uint32_t topicCount);

// The title and index tables for the topic index; nullopt when there is no index, an entry is 0 or
// above topicCount, or a read fails.
std::optional<HelpIndex> readIndexTables(const HelpFile& file);

// The line written when a help file cannot be opened.
std::string openFailureMessage(int status);

} // namespace varnok::help
