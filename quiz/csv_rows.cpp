// Reading CSV rows: one pass over the bytes, a field at a time.
#include "quiz/csv_rows.h"

namespace torgen::quiz {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The reading position and the line it is on.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;
  std::uint64_t line = 1;

  bool done() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  // Whether a line end starts here.
  bool at_line_end() const { return !done() && (peek() == '\n' || peek() == '\r'); }
  // Steps over one line end (CR LF, LF or CR).
  void skip_line_end() {
    if (peek() == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    ++at;
    ++line;
  }
};

// Reads a quoted field from just after its opening quote, through its closing quote;
// a line break inside stays in the field as the LF or CR it was. False when the
// field is not closed before the end of the text.
bool read_quoted(Cursor& c, std::string& field) {
  while (!c.done()) {
    const char ch = c.peek();
    if (ch == '"') {
      ++c.at;
      if (c.done() || c.peek() != '"') return true;
      field += '"';
      ++c.at;
    } else if (c.at_line_end()) {
      const std::size_t from = c.at;
      c.skip_line_end();
      field.append(c.text.substr(from, c.at - from));
    } else {
      field += ch;
      ++c.at;
    }
  }
  return false;
}

// Skips to the start of the next line, for a row that went wrong.
void skip_rest_of_line(Cursor& c) {
  while (!c.done() && !c.at_line_end()) ++c.at;
  if (!c.done()) c.skip_line_end();
}

// Reads one row from the start of a line that is not empty.
CsvRow read_row(Cursor& c) {
  CsvRow row;
  row.line = c.line;
  for (;;) {
    std::string field;
    if (!c.done() && c.peek() == '"') {
      ++c.at;
      if (!read_quoted(c, field)) {
        row.fault = "a quoted field is not closed before the end of the file";
        return row;
      }
      if (!c.done() && c.peek() != ',' && !c.at_line_end()) {
        row.fault = "text after the closing quote of field " + std::to_string(row.fields.size() + 1);
        skip_rest_of_line(c);
        return row;
      }
    } else {
      while (!c.done() && c.peek() != ',' && !c.at_line_end()) field += c.text[c.at++];
    }
    row.fields.push_back(std::move(field));
    if (c.done()) return row;
    if (c.peek() == ',') {
      ++c.at;
      continue;
    }
    c.skip_line_end();
    return row;
  }
}

}  // namespace

std::vector<CsvRow> read_csv_rows(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<CsvRow> rows;
  Cursor c{text};
  while (!c.done()) {
    if (c.at_line_end()) {
      c.skip_line_end();
      continue;
    }
    rows.push_back(read_row(c));
  }
  return rows;
}

}  // namespace torgen::quiz
