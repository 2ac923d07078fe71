// The rows of a CSV file (RFC 4180), as a spreadsheet writes them: fields separated
// by commas, a field in double quotes where it holds a comma, a quote ("" within the
// quotes) or a line break; rows ended by CR LF, LF or a lone CR. Each row keeps the
// number of the line it starts on, so a fault can be shown where an editor shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torgen::quiz {

struct CsvRow {
  std::uint64_t line = 0;           // where the row starts, from 1
  std::vector<std::string> fields;  // the fields' bytes, quotes taken off
  std::string fault;                // not empty: the row is not well-formed CSV, and why
};

// The rows of `text`: a UTF-8 byte order mark at its start is skipped, and an
// empty line is no row. A malformed row (text after a closing quote, a quoted field
// still open at the end) carries its fault; reading goes on at the next line.
std::vector<CsvRow> read_csv_rows(std::string_view text);

}  // namespace torgen::quiz
