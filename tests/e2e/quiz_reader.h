// A question set file read back the way the quiz program reads it: the text ends at
// the first 0x1A, each line ends with CR LF, and a line is a record when it is five
// double-quoted items separated by commas, with no escaping of any kind.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torgen::e2e {

using QuizRecord = std::array<std::string, 5>;

// What a set file holds for the quiz program: its records in order, and the lines
// that do not read as a record.
struct QuizReading {
  std::vector<QuizRecord> records;
  std::vector<std::string> unreadable;
};

// One line (without its CR LF) as a record, or nothing when it is not one.
inline std::optional<QuizRecord> quiz_record(std::string_view line) {
  QuizRecord record;
  for (std::size_t field = 0; field < record.size(); ++field) {
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find('"');
    if (close == std::string_view::npos) return std::nullopt;
    record[field] = std::string(line.substr(0, close));
    line.remove_prefix(close + 1);
    const std::string_view separator = field + 1 < record.size() ? "," : "";
    if (line.substr(0, separator.size()) != separator) return std::nullopt;
    line.remove_prefix(separator.size());
  }
  if (!line.empty()) return std::nullopt;
  return record;
}

// Reads the whole file's bytes; a last line without CR LF counts as a line.
inline QuizReading read_quiz_file(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1A'));
  QuizReading reading;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (const auto record = quiz_record(line)) {
      reading.records.push_back(*record);
    } else {
      reading.unreadable.emplace_back(line);
    }
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 2);
  }
  return reading;
}

}  // namespace torgen::e2e
