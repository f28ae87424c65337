// The batch's input opened and its columns read: a file or standard input, the delimiter, the
// header, and the records read so far.
#pragma once

#include "csv_reader.hpp"
#include "table_rows.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok::batch {

struct InputOptions;

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the input and reads up to its columns; false with why in error().
    bool open(const InputOptions& options);
    // Reads more records onto out; false at the end of the input, on an interruption, or on a
    // failure (then error() says why).
    bool readMore(std::vector<CsvRecord>& out);

    const ColumnMap& columns() const { return columns_; }
    const std::string& error() const { return error_; }
    std::uint64_t bytesRead() const { return bytesRead_; }
    std::optional<std::uint64_t> size() const { return size_; } // a regular file's length
    // Set from a signal handler: the next read stops instead of waiting for more input.
    void stopOn(const std::atomic<bool>* flag) { stop_ = flag; }

private:
    long readChunk(char* buffer, std::size_t size);

    int fd_ = -1;
    bool owned_ = false;
    bool ended_ = false;
    std::string path_;
    std::unique_ptr<CsvReader> reader_;
    ColumnMap columns_;
    std::vector<char> buffer_;
    std::vector<CsvRecord> early_; // records read while looking for the header
    std::uint64_t bytesRead_ = 0;
    std::optional<std::uint64_t> size_;
    const std::atomic<bool>* stop_ = nullptr;
    std::string error_;
};

} // namespace varnok::batch
