// Reading delimited text as spreadsheets export it: quoted fields, embedded delimiters and line
// breaks, a byte-order mark, CRLF line ends and comment lines, through libcsv.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::batch {

// One record of the input and the line of the file it starts on (counted from 1).
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

// A field longer than this ends the reading: an unclosed quote would otherwise swallow the rest of
// the file into memory.
inline constexpr std::size_t maxFieldBytes = std::size_t{1} << 20;
// So does a record of more fields than any table needs, for the same reason.
inline constexpr std::size_t maxFields = 10000;

// The delimiter of the first line that is not a comment: the most frequent of comma, tab and
// semicolon outside quotes, comma when there is none.
char detectDelimiter(std::string_view start);

// Pushed bytes in any pieces, complete records out. A line whose first character is '#' outside a
// quoted field is a comment; blank lines are skipped.
class CsvReader {
public:
    explicit CsvReader(char delimiter);
    ~CsvReader();
    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    // Appends the records completed by these bytes to out. False once the reading failed.
    bool feed(std::string_view bytes, std::vector<CsvRecord>& out);
    // The end of the input: the last record, even without a final line break.
    bool finish(std::vector<CsvRecord>& out);
    // Why the reading failed; empty while it has not.
    const std::string& error() const { return error_; }

private:
    struct Parser;
    bool parseLinePiece(std::string_view piece);
    static void onField(void* text, std::size_t length, void* self);
    static void onRecordEnd(int terminator, void* self);

    std::unique_ptr<Parser> parser_;
    std::vector<CsvRecord>* out_ = nullptr;
    CsvRecord current_;
    std::size_t line_ = 1;
    std::size_t recordLine_ = 1;
    bool atLineStart_ = true;
    bool inComment_ = false;
    bool startChecked_ = false;
    std::string startBytes_; // the first bytes, held until a byte-order mark can be ruled out
    std::string error_;
};

} // namespace varnok::batch
