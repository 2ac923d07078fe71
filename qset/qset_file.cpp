// The question set file writer: file name resolution onto the Linux file system, the
// errno table, and the append of one record (open_for_append, write_record,
// close_file).
//
// Names: drive C: is the only drive; its root is "/" and its current directory is the
// process's working directory. The full name ("C:\HOME\ann\QUIZ.DAT") is what the
// rules are checked on; the host path is "/" and the components joined with "/".
//
// The length limits count only what the author typed, not the working directory in
// front of it, and a relative name is opened relative to the working directory, so
// any depth that Linux allows works.
//
// Appending: the file is opened read/write (created when missing), locked with flock
// against other torgen processes (waiting a few seconds for another holder),
// positioned at the first 0x1A of its last 128 bytes (or its end), and the record is
// written there in one pwrite at close, then fsynced; when the text before that place
// does not end with CR LF, the same write puts one in front of the record. A record
// that cannot be written whole is taken out again, so the file never holds a torn
// record. Devices (character devices, FIFOs) get the bytes at once, without 0x1A; a
// FIFO is opened write-only, so without a reader it is 68 "Device unavailable"; a
// terminal gets them with its output processing off, and its settings back after.
//
// A name that does not exist as spelled is looked for in its directory ignoring the
// case of a to z (use_existing_spelling), so a set copied in as quiz.dat is appended
// to, not split into a second QUIZ.DAT.
#include "qset/qset_file.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "errors/error.h"
#include "qset/record_line.h"
#include "qset/set_lock.h"
#include "supervision/signal_held.h"

namespace torgen {

namespace {

// The longest full name ("C:\...") that the system accepts.
constexpr std::size_t kFullNameLimit = 129;
// Writing to a file number that is not open.
constexpr int kBadFileNameOrNumber = 52;
// How far from the end an end-of-file mark is looked for.
constexpr long long kMarkWindow = 128;
constexpr char kEndOfFileMark = '\x1A';

// A letter a..z upper-cased; every other byte unchanged.
char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Backslash and slash both end a component.
bool is_separator(char c) { return c == '\\' || c == '/'; }

// A character that no file name may hold: control characters and " + , : ; < = > [ ] |.
bool is_forbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

// Step 1: names of the form XXXX: that stand for a device refuse appending.
void check_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') {
    return;
  }
  std::string head;
  for (std::size_t i = 0; i < 4; ++i) {
    head += upper(name[i]);
  }
  constexpr std::array<std::string_view, 6> kRefused{"KYBD", "SCRN", "CONS",
                                                     "LPT1", "LPT2", "LPT3"};
  constexpr std::array<std::string_view, 3> kUnavailable{"PIPE", "COM1", "COM2"};
  if (std::find(kRefused.begin(), kRefused.end(), head) != kRefused.end()) {
    raise_error(err::kBadFileMode);
  }
  if (std::find(kUnavailable.begin(), kUnavailable.end(), head) != kUnavailable.end()) {
    raise_error(err::kDeviceUnavailable);
  }
}

// The components of the working directory, as the host spells them; 68 when there is
// none (a removed directory, or one outside the process's root).
std::vector<std::string> working_directory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      raise_error(err::kDeviceUnavailable);
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  if (buffer.empty() || buffer[0] != '/') {
    raise_error(err::kDeviceUnavailable);
  }
  std::vector<std::string> components;
  std::size_t start = 1;
  while (start <= buffer.size()) {
    const std::size_t end = std::min(buffer.find('/', start), buffer.size());
    if (end > start) {
      components.push_back(buffer.substr(start, end - start));
    }
    start = end + 1;
  }
  return components;
}

// Builds the typed components of a name one character at a time, with the dot rules.
class ComponentBuilder {
 public:
  explicit ComponentBuilder(std::vector<std::string>& components)
      : components_(components), kept_(components.size()) {}

  // One character of a component (never a separator).
  void add(char c) {
    if (is_forbidden(c)) {
      raise_error(err::kBadFileName);
    }
    const bool only_dots =
        std::all_of(current_.begin(), current_.end(), [](char d) { return d == '.'; });
    if (c == '.') {
      if (only_dots && current_.size() < 2) {
        current_ += c;  // "." or ".." so far
        return;
      }
      if (has_dot_ || only_dots) {
        raise_error(err::kBadFileName);  // a second dot in one component
      }
      has_dot_ = true;
      current_ += c;
      return;
    }
    if (only_dots && !current_.empty()) {
      if (current_.size() == 2) {
        raise_error(err::kBadFileName);  // "..X": two dots
      }
      has_dot_ = true;  // ".X": an empty name and an extension
    }
    if (!has_dot_ && current_.size() == 8) {
      current_ += '.';  // the name part holds eight characters; the rest is the extension
      has_dot_ = true;
    }
    current_ += upper(c);
  }

  // A separator or the end of the name: the component is done.
  void finish() {
    if (current_ == "..") {
      if (components_.empty()) {
        raise_error(err::kBadFileName);  // above the root
      }
      components_.pop_back();
      kept_ = std::min(kept_, components_.size());
    } else if (!current_.empty() && current_ != ".") {
      components_.push_back(current_);
    }
    last_ = current_;
    current_.clear();
    has_dot_ = false;
  }

  // The last component as typed (after finish), for the wildcard check.
  const std::string& last() const { return last_; }
  // How many of the components found at the start are still the first ones.
  std::size_t kept() const { return kept_; }

 private:
  std::vector<std::string>& components_;
  std::size_t kept_;
  std::string current_;
  std::string last_;
  bool has_dot_ = false;
};

// Writes all of `bytes` at `offset`, going on after partial writes and EINTR. Returns
// the number written; on a failure `error` holds the errno (ENOSPC for a write that
// made no progress).
std::size_t write_all_at(int fd, std::string_view bytes, long long offset, int& error) {
  std::size_t done = 0;
  error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = errno;
      return done;
    }
    if (n == 0) {
      error = ENOSPC;
      return done;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// open(2), repeated when a signal cuts it short.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A refusal that another program's hold on the file causes.
bool is_sharing_violation(int error) {
  return error == EWOULDBLOCK || error == ETXTBSY || error == EBUSY;
}

}  // namespace

// Five quoted texts, commas between, CR LF after.
std::string format_record(const QuestionRecord& record) {
  return format_record_line({record.question_line1, record.question_line2, record.choices, record.answer,
                             record.verse});
}

// Device names, drive, working directory, then the typed components one by one.
ResolvedName resolve_file_name(std::string_view name, bool check_devices) {
  if (check_devices) {
    check_device_name(name);
  }
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (upper(rest[0]) != 'C') {
      raise_error(err::kDeviceUnavailable);  // C: is the only drive
    }
    rest.remove_prefix(2);
  }
  std::vector<std::string> components;
  const bool relative = rest.empty() || !is_separator(rest[0]);
  if (relative) {
    components = working_directory();
  }
  const std::size_t directory_depth = components.size();
  ComponentBuilder builder(components);
  for (const char c : rest) {
    if (is_separator(c)) {
      builder.finish();
    } else {
      builder.add(c);
    }
  }
  builder.finish();
  if (builder.last().find_first_of("*?") != std::string::npos) {
    raise_error(err::kBadFileName);
  }

  ResolvedName resolved{"C:", "", "", 0};
  std::size_t directory_length = 0;  // the working directory's part of the full name
  for (std::size_t i = 0; i < components.size(); ++i) {
    resolved.full_name += '\\';
    resolved.full_name += components[i];
    resolved.host_path += '/';
    resolved.host_path += components[i];
    if (i < builder.kept()) {
      directory_length = resolved.full_name.size() - 2;
    }
  }
  if (components.empty()) {
    resolved = ResolvedName{"C:\\", "/", "", 0};
  }
  resolved.own_length = resolved.full_name.size() - directory_length;
  if (resolved.own_length > kFullNameLimit) {
    raise_error(err::kBadFileName);
  }
  if (!relative || components.empty()) {
    resolved.open_path = resolved.host_path;
    return resolved;
  }
  // The same file relative to the working directory: up past the components that
  // ".." took away, then down through the rest. The last component is always a name
  // of its own, so that an extension can be added to the path as to the full name.
  const std::size_t common = std::min(builder.kept(), components.size() - 1);
  for (std::size_t i = common; i < directory_depth; ++i) {
    resolved.open_path += "../";
  }
  for (std::size_t i = common; i < components.size(); ++i) {
    resolved.open_path += components[i];
    resolved.open_path += '/';
  }
  resolved.open_path.pop_back();
  return resolved;
}

// The entries of the directory are compared with the last component, letters a to z
// folded; only a single match is taken.
void use_existing_spelling(ResolvedName& name) {
  struct stat st {};
  if (::lstat(name.open_path.c_str(), &st) == 0 || errno != ENOENT) return;
  const std::size_t slash = name.open_path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string(".")
                                : slash == 0              ? std::string("/")
                                                          : name.open_path.substr(0, slash);
  const std::string last = name.open_path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (last.empty()) return;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  std::string found;
  int matches = 0;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view candidate = entry->d_name;
    if (candidate.size() != last.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < last.size() && same; ++i) same = upper(candidate[i]) == upper(last[i]);
    if (same && ++matches == 1) found = candidate;
  }
  ::closedir(entries);
  if (matches != 1) return;
  const auto respell = [&found](std::string& path, std::string_view separators) {
    const std::size_t at = path.find_last_of(separators);
    const std::size_t start = at == std::string::npos ? 0 : at + 1;
    if (path.size() - start == found.size()) path.replace(start, found.size(), found);
  };
  respell(name.open_path, "/");
  respell(name.host_path, "/");
  respell(name.full_name, "\\");
}

// The table in docs/files.md.
int error_for_errno(int error_number, bool while_writing) {
  if (const int disk = disk_failure_error(error_number)) return disk;
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return err::kPathNotFound;
    case ENAMETOOLONG:
      return err::kBadFileName;
    case EROFS:  // write-protected disk
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY:
      return err::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return while_writing ? err::kDiskFull : err::kTooManyFiles;
    case EFBIG:
      return while_writing ? err::kDiskFull : err::kPathFileAccess;
    case ENXIO:
    case ENODEV:
      return err::kDeviceUnavailable;
    default:  // EACCES, EPERM, EISDIR, EMFILE, ENFILE and the rest
      return err::kPathFileAccess;
  }
}

// A writer with no file open; `hook` (may be null) takes special keys at each record.
QsetWriter::QsetWriter(Hook* hook) : hook_(hook) {}

// A file still open is written out and closed.
QsetWriter::~QsetWriter() {
  try {
    close_file();
  } catch (...) {
    // close_file has released the file; there is no one left to tell.
  }
}

// Open or create, lock, and find the end of the text.
void QsetWriter::open_for_append(std::string_view file_name) {
  stored_ = false;
  last_path_ = file_name;
  ResolvedName resolved = resolve_file_name(file_name);
  if (fd_ >= 0) {
    raise_error(err::kFileAlreadyOpen);
  }
  use_existing_spelling(resolved);
  last_path_ = resolved.open_path;
  const char* path = resolved.open_path.c_str();
  buffer_.clear();
  overwritten_.clear();
  line_end_needed_ = false;

  // A FIFO is opened for writing only, so torgen is never its own reader: with no
  // reader there the open fails at once (ENXIO) instead of swallowing the record.
  struct stat st {};
  if (::stat(path, &st) == 0 && S_ISFIFO(st.st_mode)) {
    const int fd = open_retrying(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      raise_error(error_for_errno(errno, false));
    }
    fd_ = fd;
    device_ = true;
    fifo_ = true;
    return;
  }

  // O_NONBLOCK only so that opening a serial line cannot hang; it is cleared again
  // below for devices and means nothing for disk files.
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = open_retrying(path, kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = open_retrying(path, kFlags | O_CREAT, 0666);
  }
  if (fd < 0) {
    const int refusal = errno;
    if (refusal == EACCES || refusal == EPERM || refusal == EISDIR) {
      const int probe = open_retrying(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (probe >= 0) {
        ::close(probe);
        raise_error(err::kPathFileAccess);
      }
      raise_error(is_sharing_violation(errno) ? err::kPermissionDenied
                                              : err::kPathFileAccess);
    }
    raise_error(error_for_errno(refusal, false));
  }
  fd_ = fd;

  if (::fstat(fd_, &st) != 0) {
    fail(error_for_errno(errno, false));
  }
  device_ = !S_ISREG(st.st_mode);
  if (device_) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      fail(err::kDeviceIoError);
    }
    make_terminal_raw();
    return;
  }

  lock();
  if (::fstat(fd_, &st) != 0) {
    fail(error_for_errno(errno, false));
  }
  find_end_of_text(static_cast<long long>(st.st_size));
}

// Output processing (CR LF for LF, tab expansion and the rest) is switched off, so the
// record's bytes arrive as written. Only the output flags change: the line's speed,
// character size and parity stay as they are.
void QsetWriter::make_terminal_raw() {
  if (!::isatty(fd_)) {
    return;
  }
  if (::tcgetattr(fd_, &saved_terminal_) != 0) {
    fail(err::kDeviceIoError);
  }
  termios raw = saved_terminal_;
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
    fail(err::kDeviceIoError);
  }
  terminal_changed_ = true;
}

// The settings found at open, on every way the file is closed.
void QsetWriter::restore_terminal() {
  if (terminal_changed_) {
    int done;
    do {
      done = ::tcsetattr(fd_, TCSANOW, &saved_terminal_);
    } while (done != 0 && errno == EINTR);
    terminal_changed_ = false;
  }
}

// Another torgen holds the lock only while it writes one record, well under a
// millisecond but for the fsync: the wait sleeps in growing steps up to a bound.
void QsetWriter::lock() {
  LockWaiter waiter;
  if (take_lock(fd_, LOCK_EX, waiter) == LockOutcome::kBusy) {
    fail(err::kPermissionDenied);  // another program keeps the set locked
  }
  // kNoLocking: a file system without locks; the file is used unlocked.
}

// The first 0x1A of the last 128 bytes, else the end, is where the record goes. The
// two bytes before that place tell whether the text ends with a whole line.
void QsetWriter::find_end_of_text(long long size) {
  const long long window_start = std::max(0LL, size - kMarkWindow);
  const long long from = std::max(0LL, window_start - 2);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(fd_, tail.data() + got, tail.size() - got,
                              static_cast<off_t>(from + static_cast<long long>(got)));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      fail(error_for_errno(errno, false));
    }
    if (n == 0) {
      break;  // cut short meanwhile by another program
    }
    got += static_cast<std::size_t>(n);
  }
  tail.resize(got);
  start_size_ = from + static_cast<long long>(got);
  const auto window = static_cast<std::size_t>(std::min(start_size_, window_start) - from);
  std::size_t end = tail.find(kEndOfFileMark, window);
  if (end == std::string::npos) {
    end = tail.size();
  } else {
    overwritten_ = tail.substr(end);
  }
  position_ = from + static_cast<long long>(end);
  line_end_needed_ = position_ > 0 && (end < 2 || tail.compare(end - 2, 2, "\r\n") != 0);
}

// Special keys first, then the record into the buffer (or straight to a device).
void QsetWriter::write_record(const QuestionRecord& record) {
  if (hook_ != nullptr) {
    hook_->poll_events();
  }
  if (fd_ < 0) {
    raise_error(kBadFileNameOrNumber);
  }
  if (device_) {
    send_to_device(format_record(record));
    stored_ = true;
  } else {
    buffer_ += format_record(record);
  }
}

// One pwrite, fsync, close; on failure the file goes back as it was.
void QsetWriter::close_file() {
  if (fd_ < 0) {
    return;
  }
  if (!device_ && !buffer_.empty()) {
    if (line_end_needed_) {
      buffer_.insert(0, "\r\n");  // the record starts a line of its own
    }
    int error = 0;
    write_all_at(fd_, buffer_, position_, error);
    if (error != 0) {
      cut_back();
      fail(error_for_errno(error, true));
    }
    int synced;
    do {
      synced = ::fsync(fd_);
    } while (synced != 0 && errno == EINTR);
    if (synced != 0) {
      error = errno;
      cut_back();
      fail(error_for_errno(error, true));
    }
    stored_ = true;
  }
  restore_terminal();
  const int fd = fd_;
  fd_ = -1;
  device_ = false;
  fifo_ = false;
  buffer_.clear();
  overwritten_.clear();
  // The descriptor is gone whatever close says; EINTR leaves nothing undone.
  if (::close(fd) != 0 && errno != EINTR) {
    raise_error(error_for_errno(errno, true));
  }
}

// Drops the file and everything pending for it.
void QsetWriter::release() {
  if (fd_ >= 0) {
    restore_terminal();
    ::close(fd_);
  }
  fd_ = -1;
  device_ = false;
  fifo_ = false;
  buffer_.clear();
  overwritten_.clear();
}

// Every failure with a file open ends here.
void QsetWriter::fail(int error) {
  release();
  raise_error(error);
}

// Size back to start_size_, the bytes written over restored.
void QsetWriter::cut_back() {
  // Best effort: the error being raised says what went wrong. Shrinking first frees
  // the record's blocks, so the bytes written over fit back without new space.
  int ignored = 0;
  if (::ftruncate(fd_, static_cast<off_t>(start_size_)) != 0) {
    return;
  }
  write_all_at(fd_, overwritten_, position_, ignored);
  ::fsync(fd_);
}

// A device gets every byte but 0x1A, at once. A FIFO is written without blocking:
// when its buffer is full the writer sleeps in poll until the reader has taken some
// (or a break ends the run), and a reader that has gone is 68 "Device unavailable"
// rather than SIGPIPE.
void QsetWriter::send_to_device(std::string_view bytes) {
  std::string raw;
  raw.reserve(bytes.size());
  std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(raw),
               [](char c) { return c != kEndOfFileMark; });
  const SignalHeld held(SIGPIPE, fifo_);  // a reader that has gone shows as EPIPE
  std::size_t done = 0;
  while (done < raw.size()) {
    const ssize_t n = ::write(fd_, raw.data() + done, raw.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (fifo_ && errno == EAGAIN) {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0) {
          if (errno != EINTR) {
            fail(error_for_errno(errno, true));
          }
          // A signal: a break typed meanwhile ends the wait and the run, the record
          // not written (a record goes into a FIFO whole or not at all).
          if (hook_ != nullptr) {
            hook_->statement_hook();
          }
        }
        continue;
      }
      fail(errno == EPIPE ? err::kDeviceUnavailable : error_for_errno(errno, true));
    }
    if (n == 0) {
      fail(err::kDeviceIoError);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace torgen
