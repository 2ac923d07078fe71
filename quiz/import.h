// nivor --import: the questions of a CSV file (as --csv writes it, or five columns
// without its header) appended to a question set, each text held to the rules that
// torgen's entry form holds a typed one to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qset/qset_file.h"

namespace torgen::quiz {

// A row of the CSV file: the question as torgen would have stored it, or why it
// cannot be (one reason a field, or one for the row).
struct ImportedRow {
  std::uint64_t line = 0;  // where the row starts in the file, from 1
  QuestionRecord record;
  std::vector<std::string> faults;
};

// The questions of a CSV file's bytes (UTF-8), its header row left out. Each text is
// mapped to code page 437 as torgen's keyboard maps a typed character, the answer
// upper-cased as the form does; a text with a character the form refuses (the double
// quote, a line break, character 26) or that the keyboard cannot type, or longer than
// its field (74, 74, 74, 22, 22), is a fault, and so is a question without text.
std::vector<ImportedRow> import_rows(std::string_view csv);

// The set file a set name on nivor's command line stands for when questions are
// added to it: the name with ".DAT" (once, in any case) as torgen names it.
std::string import_file_name(std::string_view set);

// --import FILE SET (FILE "-" is standard input): reports each faulty row on standard
// error as FILE:LINE: reason, and only when there is none appends every question to
// the set's file, whole, under its lock, synced, as torgen stores one; with
// `dry_run` it only reports. Returns the exit status: 0, or 1 when a row is faulty or
// a file cannot be read or written (nothing written then).
int run_import(const std::string& csv_path, const std::string& set, bool dry_run);

}  // namespace torgen::quiz
