// Reading a question set file back: the quiz program's side of the file format.
//
// The text ends at the first byte 26. A line ends with CR LF or with a lone LF; a
// last line without either counts as a line too. A line is a record when
// parse_record_line reads it (qset/record_line.h); every other line is skipped and
// told with the reason; nothing in it is guessed at. Bytes are code page 437 and
// pass through unchanged.
//
// A file is opened read-only and never written. It is read under a shared flock, the
// lock the writer takes exclusively for the time of one record, so a record being
// appended is waited for (as long as the writer waits, kLockWait) and never read in
// part.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qset/record_line.h"
#include "qset/set_lock.h"

namespace torgen {

// One record as the reader meets it: views valid only during the call.
struct RecordSeen {
  RecordItems items;
  std::uint64_t line = 0;  // its line number, from 1
};
// One line that is not a record; `text` views its bytes (at most the first
// kLongestRecordLine + 1 of an overlong line), valid only during the call.
struct LineSkipped {
  std::string_view text;
  std::uint64_t line = 0;
  LineFault fault = LineFault::kNone;
  int item = 0;
};

// What the reader tells as it reads, line by line. A false return stops the reading.
class SetVisitor {
 public:
  virtual ~SetVisitor() = default;
  virtual bool record(const RecordSeen& record) = 0;
  virtual bool skipped(const LineSkipped& line) {
    (void)line;
    return true;
  }
};

// Cuts a set's text, fed in pieces (the blocks of a file), into lines and tells each
// to the visitor as a record or a line skipped. A line that the end of a piece cuts
// is gathered apart, of one longer than any record only its first bytes.
class SetTextReader {
 public:
  explicit SetTextReader(SetVisitor& visitor);
  // The next bytes of the text; false once the reading is over (an end mark, or the
  // visitor stopped it).
  bool feed(std::string_view bytes);
  // The end of the text: its last line, when one is unfinished.
  void finish();

 private:
  enum class Ending : std::uint8_t { kLineEnd, kEndOfText, kEndMark };
  void end(Ending ending);
  void gather(std::string_view bytes);
  void line(std::string_view text, bool overlong, Ending ending);

  SetVisitor& visitor_;
  std::uint64_t line_ = 1;
  std::string cut_;        // the line cut at the end of a piece, so far
  bool overlong_ = false;  // that line is longer than the bytes kept of it
  bool stopped_ = false;
};

// Reads a whole set text held in memory, to its end mark or its end.
void read_set_text(std::string_view bytes, SetVisitor& visitor);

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
// A set file that another program kept locked for longer than the reader waited:
// "QUIZ.DAT: locked by another program (waited 5 seconds)".
class SetBusy : public SetFileError {
 public:
  using SetFileError::SetFileError;
};

// The records and the lines skipped of a set.
struct SetCount {
  std::uint64_t records = 0;
  std::uint64_t skipped = 0;
};

// A set file opened read-only.
class SetFile {
 public:
  // Opens `path` (a regular file); throws SetFileError. `shown_name` names it in messages.
  SetFile(const std::string& path, std::string shown_name);
  ~SetFile();
  SetFile(const SetFile&) = delete;
  SetFile& operator=(const SetFile&) = delete;

  // Reads the whole text in blocks of kBlock bytes under a shared lock, waiting for
  // a writer as `waiter` says; throws SetFileError, SetBusy when the wait gave up.
  static constexpr std::size_t kBlock = std::size_t{1} << 17;
  void read(SetVisitor& visitor, LockWaiter& waiter);
  // read() that counts.
  SetCount count(LockWaiter& waiter);

  const std::string& name() const { return name_; }
  std::int64_t modified_ns() const { return modified_ns_; }
  std::uint64_t size() const { return size_; }  // in bytes, when opened

 private:
  int fd_ = -1;
  std::string name_;
  std::int64_t modified_ns_ = 0;
  std::uint64_t size_ = 0;
};

// The set files of a directory: every regular file whose name ends in .DAT in any
// letter case, as names relative to it, in no particular order.
std::vector<std::string> list_set_files(const std::string& directory);

// The file a set name given on the command line stands for, in the working
// directory: the name as given when it names a file, else with ".DAT" added, else
// the one set file whose name equals either in any letter case. Empty when none.
std::string find_set_file(const std::string& name);

}  // namespace torgen
