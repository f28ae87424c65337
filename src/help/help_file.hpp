// The help file reader: opens and checks vrnHELP.HLP, and reads its titles, topics and index.
#pragma once

#include "help_format.hpp"
#include "help_search.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnok::help {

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

// The titles and entries of the topic index, read when the index is first shown.
struct HelpIndex {
    std::vector<std::uint16_t> topics; // in the order the index lists them
    std::vector<std::string> labels;   // one space and the topic's title, for each entry
};

// An open help file: the source, the header and the topic buffer. Closes
// itself when it goes out of scope; an empty (default) HelpFile is the "no open file" handle.
class HelpFile {
public:
    HelpFile() = default;
    HelpFile(std::unique_ptr<ByteSource> source, const HelpFileHeader& header);
    HelpFile(HelpFile&&) noexcept = default;
    HelpFile& operator=(HelpFile&&) noexcept = default;
    HelpFile(const HelpFile&) = delete;
    HelpFile& operator=(const HelpFile&) = delete;
    ~HelpFile() = default;

    bool isOpen() const { return source_ != nullptr; }
    void close();

    const HelpFileHeader& header() const { return header_; }
    std::uint16_t topicCount() const { return header_.topicCount; }
    // The index is offered when the header lists entries and at least one column of titles fits
    // the file's width.
    bool hasIndex() const;

    // The whole topic buffer, and the decoded text of the topic last loaded (up to and with its
    // end code; empty when no topic is loaded).
    std::span<const std::uint8_t> topicBuffer() const { return buffer_; }
    std::span<const std::uint8_t> topicText() const;
    std::uint16_t loadedTopic() const { return loadedTopic_; }

private:
    friend std::optional<std::string> readTopicTitle(const HelpFile& file, std::uint32_t topic);
    friend bool loadTopicText(HelpFile& file, std::uint32_t topic);
    friend std::optional<HelpIndex> readIndexTables(const HelpFile& file);

    std::unique_ptr<ByteSource> source_;
    HelpFileHeader header_;
    std::vector<std::uint8_t> buffer_;
    std::size_t textLength_ = 0;
    std::uint16_t loadedTopic_ = 0;
};

struct OpenedHelpFile {
    int status = statusNotFound;
    HelpFile file; // open only for status 0
};

// Finds the file, opens it read-only and checks its header and tables.
OpenedHelpFile openHelpFile(const std::string& name, const SearchPlaces& places);
// The same checks on a source already at hand (a file in memory).
OpenedHelpFile openHelpSource(std::unique_ptr<ByteSource> source);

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
