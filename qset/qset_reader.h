// Reading a question set file back: the quiz program's side of the file format.
//
// The text ends at the first byte 26. A line ends with CR LF or with a lone LF; a
// last line without either counts as a line too. A line is a record when it is
// exactly five items in double quotes separated by commas, with no escaping of any
// kind (an item ends at the next double quote), and no item is longer than the entry
// form lets an author type. Every other line is skipped and counted with the reason;
// nothing in it is guessed at. Bytes are code page 437 and pass through unchanged.
//
// A file is opened read-only and never written. It is read under a shared flock, the
// lock the writer takes exclusively for the time of one record, so a record being
// appended is waited for and never read in part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torgen {

// The longest item of each field that the entry form accepts, and the longest line
// that such a record makes.
inline constexpr std::array<std::size_t, 5> kItemLimits = {74, 74, 74, 22, 22};
inline constexpr std::size_t kLongestRecordLine = 74 * 3 + 22 * 2 + 16 - 2;  // without CR LF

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

// The five items of a record line, viewing the line.
using RecordItems = std::array<std::string_view, 5>;

// Reads one line (without its line end) as a record. Sets `items` on success, and on
// kItemTooLong sets `item` to the field (1..5).
LineFault parse_record_line(std::string_view line, RecordItems& items, int& item);

// One record as the reader meets it: views valid only during the call.
struct RecordSeen {
  RecordItems items;
  std::uint64_t line = 0;    // its line number, from 1
  std::uint64_t offset = 0;  // the file offset of its first byte
};
// One line that is not a record; `text` views its bytes (at most the first
// kLongestRecordLine + 1 of an overlong line), valid only during the call.
struct LineSkipped {
  std::string_view text;
  std::uint64_t line = 0;
  std::uint64_t offset = 0;
  LineFault fault = LineFault::kNone;
  int item = 0;
};

// What the reader tells as it reads. A false return stops the reading.
class SetVisitor {
 public:
  virtual ~SetVisitor() = default;
  virtual bool record(const RecordSeen& record) = 0;
  virtual bool skipped(const LineSkipped& line) {
    (void)line;
    return true;
  }
};

// Reads the bytes of a set text (from a file's start, or from `first_offset` with
// line numbers from `first_line`) to its end mark or its end.
void read_set_text(std::string_view bytes, SetVisitor& visitor, std::uint64_t first_offset = 0,
                   std::uint64_t first_line = 1);

// A whole set text held in memory (for small sets and for tests).
using SetRecord = std::array<std::string, 5>;
struct SetReading {
  std::vector<SetRecord> records;
  std::vector<std::string> unreadable;  // the lines skipped, as they stand
};
SetReading read_set_bytes(std::string_view bytes);

// A set file that cannot be opened or read; what() is the whole one-line message,
// "QUIZ.DAT: No such file or directory".
class SetFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records and the lines skipped of a set.
struct SetCount {
  std::uint64_t records = 0;
  std::uint64_t skipped = 0;
};

// A set file opened read-only, read in large blocks under a shared lock.
class SetFile {
 public:
  // Opens `path` (a regular file); throws SetFileError. `shown_name` names it in messages.
  SetFile(const std::string& path, std::string shown_name);
  ~SetFile();
  SetFile(const SetFile&) = delete;
  SetFile& operator=(const SetFile&) = delete;

  // Reads from `offset` (a line start, with its line number) to the end of the text
  // under a shared lock, waiting for a writer to finish its record, in blocks of
  // `block` bytes (large for whole sets, small for one record).
  static constexpr std::size_t kWholeSetBlock = std::size_t{1} << 17;
  void read(SetVisitor& visitor, std::uint64_t offset = 0, std::uint64_t line = 1,
            std::size_t block = kWholeSetBlock);

  // Counts the records and the lines skipped under a shared lock; a large set in
  // parts at once, one thread each.
  SetCount count();

  // How many parts of at least 1 MiB, at most `most`, to read this file in.
  unsigned parts_for(unsigned most) const;
  // Reads the file in as many parts as visitors, at once, one thread each, under a
  // shared lock: part k's visitor sees the lines that start in it, numbered from 1
  // within the part. Returns how many parts, from the first, hold the text: the
  // text ends at a byte 26 in the last of them.
  std::size_t read_in_parts(const std::vector<SetVisitor*>& visitors);

  const std::string& name() const { return name_; }
  std::int64_t modified_ns() const { return modified_ns_; }

 private:
  // read without taking the lock; true when the reading ended at a byte 26.
  bool read_unlocked(SetVisitor& visitor, std::uint64_t offset, std::uint64_t line, std::size_t block);

  int fd_ = -1;
  std::string name_;
  std::int64_t modified_ns_ = 0;
};

// The set files of a directory: every regular file whose name ends in .DAT in any
// letter case, as names relative to it, in no particular order.
std::vector<std::string> list_set_files(const std::string& directory);

// The file a set name given on the command line stands for, in the working
// directory: the name as given when it names a file, else with ".DAT" added, else
// the one set file whose name equals either in any letter case. Empty when none.
std::string find_set_file(const std::string& name);

}  // namespace torgen
