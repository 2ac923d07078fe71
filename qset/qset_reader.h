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
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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
  // A visitor that needs no record's items, offset or line says so here: the reader
  // then tells it the records only by their number, `count` at a time, in their
  // place among the lines skipped, and counts them the fastest way.
  virtual bool counts_records() const { return false; }
  virtual bool records_counted(std::uint64_t count) {
    (void)count;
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
  // parts at once, one thread each, the caller's among them.
  SetCount count();

  // How many parts of at least 2 MiB, at most `most`, to read this file in.
  unsigned parts_for(unsigned most) const;
  // Reads the file in as many parts as visitors, at once, one thread each, under a
  // shared lock: part k's visitor sees the lines that start in it, numbered from 1
  // within the part. Returns how many parts, from the first, hold the text: the
  // text ends at a byte 26 in the last of them.
  std::size_t read_in_parts(const std::vector<SetVisitor*>& visitors);

  const std::string& name() const { return name_; }
  std::int64_t modified_ns() const { return modified_ns_; }

 private:
  // read without taking the lock, of the bytes before `end` (a line start, or the
  // end of the file), in `buffer` (kKeep + block + kReadAhead bytes) or, when it is
  // null, one of its own; true when the reading ended at a byte 26.
  bool read_unlocked(SetVisitor& visitor, std::uint64_t offset, std::uint64_t line, std::size_t block,
                     std::uint64_t end, char* buffer);

  friend class PartsReading;

  int fd_ = -1;
  std::string name_;
  std::int64_t modified_ns_ = 0;
};

// A reading of a set file in parts, as SetFile::read_in_parts, that begins at once:
// `threads` threads of its own (taking no signal) claim the parts in turn, so that
// the caller goes on meanwhile; wait() reads any part still unclaimed and waits for
// the rest. The file stays locked until then.
class PartsReading {
 public:
  PartsReading(SetFile& file, std::vector<SetVisitor*> visitors, std::size_t threads);
  ~PartsReading();  // waits for its threads; parts not yet begun are left unread
  PartsReading(const PartsReading&) = delete;
  PartsReading& operator=(const PartsReading&) = delete;

  // Waits for the reading and gives the lock back; how many parts hold the text, as
  // read_in_parts tells. Throws SetFileError.
  std::size_t wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A count of a set's records and lines skipped, as SetFile::count, begun at once in
// threads of its own (as many as parts_for(8) tells), each part a quarter of a
// thread's share, so that the waiter shares the last parts when it comes.
class CountAhead {
 public:
  explicit CountAhead(SetFile& file);
  ~CountAhead();  // as ~PartsReading
  CountAhead(const CountAhead&) = delete;
  CountAhead& operator=(const CountAhead&) = delete;

  // Waits for the count; throws SetFileError.
  SetCount result();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A reading begun at once, in a thread of its own that takes no signal (a program's
// signals are its main thread's), so that the program goes on meanwhile. Where no
// thread is to be had, the job runs in wait().
class ReadingAhead {
 public:
  explicit ReadingAhead(std::function<void()> job);
  ~ReadingAhead();  // waits for the job
  ReadingAhead(const ReadingAhead&) = delete;
  ReadingAhead& operator=(const ReadingAhead&) = delete;

  // Waits for the job to end; throws what it threw (once).
  void wait();

 private:
  std::function<void()> job_;
  std::thread thread_;
  std::exception_ptr failure_;
  bool waited_ = false;
};

// The set files of a directory: every regular file whose name ends in .DAT in any
// letter case, as names relative to it, in no particular order.
std::vector<std::string> list_set_files(const std::string& directory);

// The file a set name given on the command line stands for, in the working
// directory: the name as given when it names a file, else with ".DAT" added, else
// the one set file whose name equals either in any letter case. Empty when none.
std::string find_set_file(const std::string& name);

}  // namespace torgen
