// The record line: formatting for the writer, parsing for every reader.
#include "qset/record_line.h"

namespace torgen {

std::string format_record_line(const RecordItems& items) {
  std::string out;
  std::size_t size = 16;
  for (const std::string_view item : items) size += item.size();
  out.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += '"';
    out += items[i];
    out += '"';
    out += (i + 1 < items.size()) ? "," : "\r\n";
  }
  return out;
}

std::string describe_fault(LineFault fault, int item) {
  switch (fault) {
    case LineFault::kNone: return "a record";
    case LineFault::kNotFiveItems: return "not five quoted items";
    case LineFault::kUnclosedQuote: return "unclosed quote";
    case LineFault::kEndMarkInside: return "byte 26 inside the line";
    case LineFault::kItemTooLong:
      return "item " + std::to_string(item) + " longer than " +
             std::to_string(kItemLimits[static_cast<std::size_t>(item - 1)]) + " bytes";
    case LineFault::kLineTooLong: return "line longer than " + std::to_string(kLongestRecordLine) + " bytes";
  }
  return "?";
}

// Five times: a comma (but before the first), a quote, the item up to the next
// quote; then the line must end. Only then are the items measured.
LineFault parse_record_line(std::string_view line, RecordItems& items, int& item) {
  std::size_t at = 0;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (field > 0) {
      if (at >= line.size() || line[at] != ',') return LineFault::kNotFiveItems;
      ++at;
    }
    if (at >= line.size() || line[at] != '"') return LineFault::kNotFiveItems;
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return LineFault::kUnclosedQuote;
    items[field] = line.substr(at + 1, close - at - 1);
    at = close + 1;
  }
  if (at != line.size()) return LineFault::kNotFiveItems;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (items[field].size() > kItemLimits[field]) {
      item = static_cast<int>(field + 1);
      return LineFault::kItemTooLong;
    }
  }
  return LineFault::kNone;
}

}  // namespace torgen
