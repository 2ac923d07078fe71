// One line of a question set file, both ways: the bytes the writer appends for a
// record and the one parser that reads such a line back, with the limits of the
// entry form and the reasons a line is not a record.
//
//   "question_line1","question_line2","choices","answer","verse" CR LF
//
// No escaping of any kind: an item ends at the next double quote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torgen {

// The longest item of each field that the entry form accepts, and the longest line
// that such a record makes.
inline constexpr std::array<std::size_t, 5> kItemLimits = {74, 74, 74, 22, 22};
inline constexpr std::size_t kLongestRecordLine = 74 * 3 + 22 * 2 + 16 - 2;  // without CR LF

// The five items of a record line, in field order.
using RecordItems = std::array<std::string_view, 5>;

// The bytes of one record line, its CR LF included.
std::string format_record_line(const RecordItems& items);

// Why a line is not a record.
enum class LineFault : std::uint8_t {
  kNone,
  kNotFiveItems,   // not five quoted items separated by commas, or text around them
  kUnclosedQuote,  // an item's opening quote has no closing one on the line
  kEndMarkInside,  // a byte 26 stands inside the line: the text ends there, mid-line
  kItemTooLong,    // an item longer than its field takes
  kLineTooLong,    // longer than any record can be
};

// The reason as --check prints it ("item 4 longer than 22 bytes").
std::string describe_fault(LineFault fault, int item);

// Reads one line (without its line end) as a record. Sets `items` (views of `line`)
// on success, and on kItemTooLong sets `item` to the field (1..5).
LineFault parse_record_line(std::string_view line, RecordItems& items, int& item);

}  // namespace torgen
