// The error texts and the raise functions.
#include "errors/error.h"

#include <array>
#include <cerrno>

namespace torgen {

namespace {

// Pairs a number with its message; the view points at a string literal, so a returned text stays
// valid for the whole run.
struct NumberedText {
  int number;
  std::string_view text;
};

// The size must equal the number of rows: a surplus row does not compile, while a missing one
// leaves a zeroed entry, number 0 with an empty text, that error_text(0) would then match.
constexpr std::array<NumberedText, 43> kTexts{{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
}};

}  // namespace

// The condition passed here is only filler, meaningless while is_fatal is false.
void raise_error(int number) { throw RuntimeError{number, false, FatalCondition::kOutOfStackSpace}; }

// Number 0 matches no row of kTexts, so the message has to come from fatal_text.
void raise_fatal(FatalCondition condition) { throw RuntimeError{0, true, condition}; }

// Scans the rows in turn, so gaps in the numbering need no entries: 8, between 7 and 9, matches
// nothing and gets the fallback.
std::string_view error_text(int number) {
  for (const auto& entry : kTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

int disk_failure_error(int errno_value) {
  switch (errno_value) {
    case EIO:
      return err::kDeviceIoError;
    case ENOMEDIUM:
      return err::kDiskNotReady;
    case EMEDIUMTYPE:
      return err::kDiskMediaError;
    default:
      // Zero lies outside raise_error's 1..255, so a caller must test for it before raising;
      // ENOENT, for one, ends here.
      return 0;
  }
}

std::string_view fatal_text(FatalCondition condition) {
  switch (condition) {
    case FatalCondition::kOutOfStackSpace:
      return "Out of stack space";
    case FatalCondition::kStringSpaceCorrupt:
      return "String space corrupt";
  }
  // Reached only by a value that is none of the enumerators.
  return "Unprintable error";
}

}  // namespace torgen
