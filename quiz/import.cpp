// Importing questions from a CSV file: each row read, its texts turned into the code
// page 437 texts of a record as torgen's keyboard and entry form would have made them,
// every fault reported with its line, and the records appended in one go.
//
// A text goes character by character through the keyboard's own mapping
// (character_event) and the form's own refusals (is_refused for a record item): what
// the author could have typed into the form, and only that, can be imported, so the
// set reads back as torgen wrote it. `nivor --csv A > a.csv; nivor --import a.csv B`
// makes B.DAT the same bytes as A.DAT.
#include "quiz/import.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "keyboard/pc_keys.h"
#include "keyboard/line_editor.h"
#include "keyboard/text.h"
#include "errors/error.h"
#include "qset/record_line.h"
#include "quiz/csv_rows.h"
#include "quiz/read_to_end.h"
#include "screen/cp437.h"
#include "posix/write_all.h"

namespace torgen::quiz {

namespace {

constexpr std::size_t kFields = 5;
constexpr std::array<std::string_view, kFields> kHeader = {"question_line1", "question_line2", "choices", "answer",
                                                           "verse"};
constexpr std::size_t kAnswer = 3;

// U+XXXX for a character.
std::string code_point(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

// Why the form would refuse the character `ch` that the keyboard gives as `key`.
std::string refusal(char32_t ch, KeyEvent key) {
  switch (key.code) {
    case '"':
      return ch == '"' ? "a double quote, which a record cannot hold"
                       : code_point(ch) + ", typed as a double quote, which a record cannot hold";
    case 26:
      return "\xE2\x86\x92 (character 26), the end mark of a set file";
    case 13:
      return "\xE2\x99\xAA (character 13), which would end the record's line";
    default:
      return "\xE2\x97\x99 (character 10), which would end the record's line";
  }
}

// The code page 437 text that typing `utf8` into a field of the form gives, or the
// reason it cannot be typed there.
bool to_record_item(std::string_view utf8, Text& item, std::string& fault) {
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t ch = 0;
    const std::size_t length = utf8_length(utf8.substr(at), ch);
    if (length == 0) {
      fault = "holds bytes that are not UTF-8";
      return false;
    }
    at += length;
    if (ch == '\n' || ch == '\r') {
      fault = "holds a line break";
      return false;
    }
    const KeyEvent key = character_event(ch);
    if (key.kind != KeyEvent::Kind::kCharacter) {
      fault = "holds " + code_point(ch) + (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) ? ", a control character"
                                                                                     : ", which torgen's keyboard cannot type");
      return false;
    }
    if (is_refused(LineEditor::Charset::kRecordItem, key)) {
      fault = "holds " + refusal(ch, key);
      return false;
    }
    item += static_cast<char>(key.code);
  }
  return true;
}

// Whether a row is the header that --csv writes.
bool is_header(const CsvRow& row) {
  if (!row.fault.empty() || row.fields.size() != kFields) return false;
  for (std::size_t i = 0; i < kFields; ++i) {
    if (row.fields[i] != kHeader[i]) return false;
  }
  return true;
}

// The row as a record, with its faults.
ImportedRow import_row(const CsvRow& row) {
  ImportedRow out;
  out.line = row.line;
  if (!row.fault.empty()) {
    out.faults.push_back(row.fault);
    return out;
  }
  if (row.fields.size() != kFields) {
    out.faults.push_back("has " + std::to_string(row.fields.size()) + (row.fields.size() == 1 ? " field" : " fields") +
                         ", not 5");
    return out;
  }
  Text* items[kFields] = {&out.record.question_line1, &out.record.question_line2, &out.record.choices,
                          &out.record.answer, &out.record.verse};
  for (std::size_t i = 0; i < kFields; ++i) {
    std::string fault;
    if (!to_record_item(row.fields[i], *items[i], fault)) {
      out.faults.push_back(std::string(kHeader[i]) + " " + fault);
      continue;
    }
    if (i == kAnswer) *items[i] = to_upper(*items[i]);
    if (items[i]->size() > kItemLimits[i]) {
      out.faults.push_back(std::string(kHeader[i]) + " has " + std::to_string(items[i]->size()) +
                           " characters, more than " + std::to_string(kItemLimits[i]));
    }
  }
  if (out.faults.empty() && out.record.question_line1.empty() && out.record.question_line2.empty()) {
    out.faults.push_back("has no question: both question lines are empty");
  }
  return out;
}

// The whole of a file (standard input for "-"), or false with errno.
bool read_whole(const std::string& path, std::string& bytes) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  const bool whole = read_to_end(fd, bytes);
  const int error = errno;
  if (fd != STDIN_FILENO) ::close(fd);
  errno = error;
  return whole;
}

// "1 question" or "N questions".
std::string questions(std::size_t n) { return std::to_string(n) + (n == 1 ? " question" : " questions"); }

}  // namespace

std::vector<ImportedRow> import_rows(std::string_view csv) {
  const std::vector<CsvRow> rows = read_csv_rows(csv);
  std::vector<ImportedRow> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 && is_header(rows[i])) continue;
    out.push_back(import_row(rows[i]));
  }
  return out;
}

std::string import_file_name(std::string_view set) {
  std::string name(set);
  if (name.size() >= 4 && to_upper(name.substr(name.size() - 4)) == ".DAT") name.resize(name.size() - 4);
  return name + ".DAT";
}

int run_import(const std::string& csv_path, const std::string& set, bool dry_run) {
  const std::string source = csv_path == "-" ? std::string("standard input") : shown_utf8(csv_path);
  std::string csv;
  if (!read_whole(csv_path, csv)) {
    write_all(STDERR_FILENO, "nivor: " + source + ": " + std::strerror(errno) + "\n");
    return 1;
  }
  const std::vector<ImportedRow> rows = import_rows(csv);
  std::size_t faulty = 0;
  for (const ImportedRow& row : rows) {
    if (row.faults.empty()) continue;
    ++faulty;
    for (const std::string& fault : row.faults) {
      write_all(STDERR_FILENO, source + ":" + std::to_string(row.line) + ": " + fault + "\n");
    }
  }
  const std::string file_name = import_file_name(set);
  std::string target = shown_utf8(file_name);
  try {
    ResolvedName resolved = resolve_file_name(file_name);
    use_existing_spelling(resolved);
    target = shown_utf8(resolved.open_path);
  } catch (const RuntimeError& error) {
    write_all(STDERR_FILENO, "nivor: " + target + ": " + std::string(error_text(error.number)) + "\n");
    return 1;
  }
  if (faulty > 0) {
    write_all(STDERR_FILENO, "nivor: " + source + ": " + std::to_string(faulty) + (faulty == 1 ? " row" : " rows") +
              " refused; nothing written to " + target + "\n");
    return 1;
  }
  if (dry_run || rows.empty()) {
    write_all(STDOUT_FILENO, target + ": " + questions(rows.size()) + (dry_run ? " would be appended" : " appended") +
                                 " from " + source + "\n");
    return 0;
  }
  QsetWriter writer;
  try {
    writer.open_for_append(file_name);
    for (const ImportedRow& row : rows) writer.write_record(row.record);
    writer.close_file();
  } catch (const RuntimeError& error) {
    write_all(STDERR_FILENO, "nivor: " + target + ": " + std::string(error_text(error.number)) + "; nothing written\n");
    return 1;
  }
  write_all(STDOUT_FILENO, target + ": " + questions(rows.size()) + " appended from " + source + "\n");
  return 0;
}

}  // namespace torgen::quiz
