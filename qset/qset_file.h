// The question set file: one line of five quoted texts per confirmed question,
// appended with open_for_append, write_record and close_file.
//
// Record layout, no escaping of any kind:
//   "question_line1","question_line2","choices","answer","verse" CR LF
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <termios.h>

#include "keyboard/text.h"
#include "screen/hook.h"

namespace torgen {

struct QuestionRecord {
  Text question_line1;
  Text question_line2;
  Text choices;
  Text answer;
  Text verse;
};

// The bytes of one record as it stands in the file.
std::string format_record(const QuestionRecord& record);

// A resolved file name: the full name as the system shows it ("C:\HOME\ANN\QUIZ.DAT")
// and the Linux path it stands for. The length limits apply to `own_length`: the full
// name without the host's working directory in front of what was typed, so a working
// directory of any depth leaves the author the whole limit.
struct ResolvedName {
  std::string full_name;
  std::string host_path;
  // What open and exec are given: for a name relative to the working directory, the
  // same file relative to it ("QUIZ.DAT", "../Q1.DAT"), which works at any depth;
  // otherwise host_path.
  std::string open_path;
  std::size_t own_length = 0;
};

// Turns a file name into its full name and host path; raises 64, 68 as the rules say.
// Device names (KYBD: SCRN: CONS: COM1: COM2: LPT1: LPT2: LPT3: PIPE:) are refused with
// their errors. `check_devices` false skips that step (program hand-off).
ResolvedName resolve_file_name(std::string_view name, bool check_devices = true);

// DOS names know no case, Linux names do: when the last component of `name` names
// nothing as spelled, but exactly one entry of its directory matches it ignoring the
// case of the letters a to z, `name` is changed to that entry's spelling. The exact
// spelling wins when both exist; with no match, or more than one, `name` stays (a new
// file is created as spelled, upper-cased).
void use_existing_spelling(ResolvedName& name);

// The numbered error for an errno of an open, read, write or close.
int error_for_errno(int error_number, bool while_writing);

class QsetWriter {
 public:
  explicit QsetWriter(Hook* hook = nullptr);
  ~QsetWriter();
  QsetWriter(const QsetWriter&) = delete;
  QsetWriter& operator=(const QsetWriter&) = delete;

  // Opens (creating it when missing) and positions at the end of the text, holding
  // an exclusive lock until close_file; waits a few seconds for another process's
  // lock before giving up with 70. A FIFO is opened write-only, a reader required.
  void open_for_append(std::string_view file_name);
  // The record into the output buffer.
  void write_record(const QuestionRecord& record);
  // Writes the buffer in one write (after a CR LF when the text does not end with
  // one), fsyncs and closes; a record written only in part is cut off again. Does
  // nothing when no file is open.
  void close_file();
  bool is_open() const { return fd_ >= 0; }
  // Whether the record of the last open_for_append reached the file: its bytes
  // written and synced, or sent to the device.
  bool record_stored() const { return stored_; }
  // The path the last open_for_append resolved its name to (relative to the working
  // directory where the name was), or the name as given when it did not resolve.
  const std::string& last_path() const { return last_path_; }

 private:
  // Closes the file without writing the buffer and forgets it (the lock goes with it).
  void release();
  // release, then the numbered error.
  [[noreturn]] void fail(int error);
  // Puts the file back as it was before this record: the bytes written over and the size.
  void cut_back();
  // Writes bytes to a device at once, without any 0x1A.
  void send_to_device(std::string_view bytes);
  // Takes the exclusive lock, waiting a bounded time for another holder.
  void lock();
  // Reads the last bytes and sets position_, overwritten_ and line_end_needed_.
  void find_end_of_text(long long size);
  // A terminal as the set file: its output processing off while torgen writes, and
  // its settings given back when the file is closed.
  void make_terminal_raw();
  void restore_terminal();

  Hook* hook_;
  int fd_ = -1;
  bool device_ = false;       // a character device or FIFO: raw, unbuffered
  bool fifo_ = false;         // a FIFO, written without blocking
  bool line_end_needed_ = false;  // the text ends inside a line: CR LF before the record
  long long start_size_ = 0;  // file size before this record, for cutting back
  long long position_ = 0;    // where the record goes: the end of the text
  std::string overwritten_;   // the bytes from position_ to start_size_ (from the 0x1A on)
  std::string buffer_;
  bool stored_ = false;
  std::string last_path_;
  bool terminal_changed_ = false;  // saved_terminal_ is to be given back
  termios saved_terminal_{};
};

}  // namespace torgen
