// The input's columns: which hold the four counts and the label, and the tables read from rows.
#pragma once

#include "csv_reader.hpp"
#include "stats/table.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok::batch {

// Where the counts and the label stand among the input's columns.
struct ColumnMap {
    std::vector<std::string> names;     // every input column, as the header wrote it
    std::array<std::size_t, 4> count{}; // a, b, c, d
    std::optional<std::size_t> label;   // id, study or label
};

// The columns from a header, or from the names given for input without one. Names are compared
// without case: a or tp, b or fp, c or fn, d or tn; id, study or label. Empty with why in error
// when a count has no column or two.
std::optional<ColumnMap> mapColumns(const std::vector<std::string>& names, std::string& error);

// A count as the table form takes it: plain decimal digits, 0 to 99999.
bool readCount(std::string_view text, std::int32_t& count);

// The table of one record, or why it was refused (each bad field named with its line, column and
// value).
struct TableRow {
    stats::CountTable table;
    std::string error; // empty: the table was read
};
TableRow readTable(const CsvRecord& record, const ColumnMap& columns);

// A value as an error message shows it: cut to a readable length, control characters replaced.
std::string shownValue(std::string_view value);

} // namespace varnok::batch
