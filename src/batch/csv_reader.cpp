// The libcsv parser fed line by line, so that each record knows the line it starts on and a
// comment line is recognised only where a record could begin.
#include "csv_reader.hpp"

#include <csv.h>

#include <array>

namespace varnok::batch {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// libcsv's state between records: no field of a new record has begun.
constexpr int rowNotBegun = 0;

// Only the blank is trimmed around unquoted fields, so that a tab stays a delimiter in TSV.
int isBlank(unsigned char ch) { return ch == CSV_SPACE ? 1 : 0; }
int isBlankOrTab(unsigned char ch) { return ch == CSV_SPACE || ch == CSV_TAB ? 1 : 0; }

} // namespace

struct CsvReader::Parser {
    csv_parser state{};
};

char detectDelimiter(std::string_view start) {
    if (start.substr(0, byteOrderMark.size()) == byteOrderMark) {
        start.remove_prefix(byteOrderMark.size());
    }
    // The first line that is not a comment or blank.
    while (!start.empty() &&
           (start.front() == '#' || start.front() == '\n' || start.front() == '\r')) {
        std::size_t end = start.find('\n');
        start = end == std::string_view::npos ? std::string_view{} : start.substr(end + 1);
    }
    constexpr std::array<char, 3> candidates = {',', '\t', ';'};
    std::array<std::size_t, 3> counts{};
    bool quoted = false;
    for (char ch : start) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (!quoted && (ch == '\n' || ch == '\r')) {
            break;
        } else if (!quoted) {
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                counts[i] += ch == candidates[i] ? 1 : 0;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (counts[i] > counts[best]) {
            best = i;
        }
    }
    return candidates[best];
}

CsvReader::CsvReader(char delimiter) : parser_(std::make_unique<Parser>()) {
    csv_init(&parser_->state, 0);
    csv_set_delim(&parser_->state, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser_->state, delimiter == '\t' ? isBlank : isBlankOrTab);
}

CsvReader::~CsvReader() { csv_free(&parser_->state); }

void CsvReader::onField(void* text, std::size_t length, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    reader.current_.fields.emplace_back(text == nullptr ? "" : static_cast<const char*>(text),
                                        text == nullptr ? 0 : length);
}

void CsvReader::onRecordEnd(int /*terminator*/, void* self) {
    auto& reader = *static_cast<CsvReader*>(self);
    reader.current_.line = reader.recordLine_;
    reader.out_->push_back(std::move(reader.current_));
    reader.current_ = CsvRecord{};
}

bool CsvReader::parseLinePiece(std::string_view piece) {
    std::size_t parsed =
        csv_parse(&parser_->state, piece.data(), piece.size(), onField, onRecordEnd, this);
    if (parsed != piece.size()) {
        error_ = std::string("cannot read the input: ") + csv_strerror(csv_error(&parser_->state));
        return false;
    }
    if (current_.fields.size() > maxFields) {
        error_ = "line " + std::to_string(recordLine_) + ": more than " +
                 std::to_string(maxFields) + " fields in one record";
        return false;
    }
    if (csv_get_buffer_size(&parser_->state) > maxFieldBytes) {
        error_ = "line " + std::to_string(recordLine_) + ": a field longer than " +
                 std::to_string(maxFieldBytes >> 20) + " MiB (a quote left open?)";
        return false;
    }
    return true;
}

bool CsvReader::feed(std::string_view bytes, std::vector<CsvRecord>& out) {
    if (!error_.empty()) {
        return false;
    }
    if (!startChecked_) {
        startBytes_.append(bytes);
        if (startBytes_.size() < byteOrderMark.size() &&
            byteOrderMark.substr(0, startBytes_.size()) == startBytes_) {
            return true; // too short yet to tell
        }
        startChecked_ = true;
        std::string held = std::move(startBytes_);
        startBytes_.clear();
        std::string_view rest = held;
        if (rest.substr(0, byteOrderMark.size()) == byteOrderMark) {
            rest.remove_prefix(byteOrderMark.size());
        }
        return feed(rest, out);
    }
    out_ = &out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t newline = bytes.find('\n', pos);
        std::size_t end = newline == std::string_view::npos ? bytes.size() : newline + 1;
        if (atLineStart_ && !inComment_) {
            bool betweenRecords = parser_->state.pstate == rowNotBegun && current_.fields.empty();
            if (betweenRecords) {
                recordLine_ = line_;
                inComment_ = bytes[pos] == '#';
            }
        }
        atLineStart_ = false;
        if (!inComment_ && !parseLinePiece(bytes.substr(pos, end - pos))) {
            return false;
        }
        if (newline != std::string_view::npos) {
            ++line_;
            atLineStart_ = true;
            inComment_ = false;
        }
        pos = end;
    }
    return true;
}

bool CsvReader::finish(std::vector<CsvRecord>& out) {
    if (!startChecked_) {
        startChecked_ = true;
        std::string held = std::move(startBytes_);
        startBytes_.clear();
        if (!feed(held, out)) {
            return false;
        }
    }
    if (!error_.empty()) {
        return false;
    }
    out_ = &out;
    csv_fini(&parser_->state, onField, onRecordEnd, this);
    return true;
}

} // namespace varnok::batch
