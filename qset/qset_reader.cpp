// Reading a question set file back, in blocks, line by line.
//
// The lines of a block are found with memchr and read in place; only a line that a
// block boundary cuts is gathered apart, and of a line longer than any record only
// its first bytes are kept, so memory stays one block however large the file is.
#include "qset/qset_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace torgen {

namespace {

constexpr char kEndMarkByte = 26;
constexpr std::size_t kKeep = kLongestRecordLine + 1;  // bytes kept of an overlong line

std::string error_message(const std::string& name, int error) { return name + ": " + std::strerror(error); }

// The shared lock for the time of a reading. The writer holds its exclusive lock for
// one record at a time: waiting here is waiting for that record to be whole.
class SharedLock {
 public:
  SharedLock(int fd, const std::string& name, LockWaiter& waiter) : fd_(fd) {
    switch (take_lock(fd_, LOCK_SH, waiter)) {
      case LockOutcome::kTaken: return;
      case LockOutcome::kBusy: {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waiter.limit()).count();
        throw SetBusy(name + ": locked by another program" +
                      (seconds > 0 ? " (waited " + std::to_string(seconds) + " seconds)" : std::string()));
      }
      case LockOutcome::kNoLocking: throw SetFileError(error_message(name, errno));
    }
  }
  ~SharedLock() { ::flock(fd_, LOCK_UN); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  int fd_;
};

}  // namespace

SetTextReader::SetTextReader(SetVisitor& visitor) : visitor_(visitor) { cut_.reserve(kKeep); }

bool SetTextReader::feed(std::string_view bytes) {
  const void* mark = std::memchr(bytes.data(), kEndMarkByte, bytes.size());
  if (mark != nullptr) bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(mark) - bytes.data()));
  while (!stopped_) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) break;
    const auto size = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    if (cut_.empty()) {
      line(bytes.substr(0, size), false, Ending::kLineEnd);
    } else {
      gather(bytes.substr(0, size));
      line(cut_, overlong_, Ending::kLineEnd);
      cut_.clear();
      overlong_ = false;
    }
    bytes.remove_prefix(size + 1);
  }
  if (stopped_) return false;
  gather(bytes);
  if (mark == nullptr) return true;
  end(Ending::kEndMark);
  return false;
}

void SetTextReader::finish() { end(Ending::kEndOfText); }

// The last line, when one is unfinished; nothing is told after it.
void SetTextReader::end(Ending ending) {
  if (!stopped_ && !cut_.empty()) line(cut_, overlong_, ending);
  stopped_ = true;
}

// Adds bytes to the line cut at the end of a piece (beyond kKeep, only notes that it
// is overlong).
void SetTextReader::gather(std::string_view bytes) {
  const std::size_t room = kKeep - cut_.size();
  if (bytes.size() > room) overlong_ = true;
  cut_.append(bytes.substr(0, room));
}

// One line without its LF; `overlong` when only its first kKeep bytes are there.
void SetTextReader::line(std::string_view text, bool overlong, Ending ending) {
  if (!text.empty() && text.back() == '\r' && !overlong) text.remove_suffix(1);
  const std::uint64_t number = line_++;
  RecordItems items;
  int item = 0;
  LineFault fault = overlong || text.size() > kLongestRecordLine ? LineFault::kLineTooLong
                                                                  : parse_record_line(text, items, item);
  // A byte 26 cutting a line that does not read is why it does not read; a whole
  // record right before it is only missing its line end.
  if (ending == Ending::kEndMark && fault != LineFault::kNone) {
    fault = LineFault::kEndMarkInside;
    item = 0;
  }
  if (fault == LineFault::kNone) {
    stopped_ = !visitor_.record(RecordSeen{items, number});
  } else {
    stopped_ = !visitor_.skipped(LineSkipped{text.substr(0, kKeep), number, fault, item});
  }
}

void read_set_text(std::string_view bytes, SetVisitor& visitor) {
  SetTextReader lines(visitor);
  if (lines.feed(bytes)) lines.finish();
}

SetReading read_set_bytes(std::string_view bytes) {
  class Collect final : public SetVisitor {
   public:
    explicit Collect(SetReading& out) : out_(out) {}
    bool record(const RecordSeen& r) override {
      out_.records.push_back({std::string(r.items[0]), std::string(r.items[1]), std::string(r.items[2]),
                              std::string(r.items[3]), std::string(r.items[4])});
      return true;
    }
    bool skipped(const LineSkipped& line) override {
      out_.unreadable.emplace_back(line.text);
      return true;
    }

   private:
    SetReading& out_;
  };
  SetReading reading;
  Collect collect(reading);
  read_set_text(bytes, collect);
  return reading;
}

SetFile::SetFile(const std::string& path, std::string shown_name) : name_(std::move(shown_name)) {
  // Non-blocking, so that a FIFO of that name is refused instead of waited on.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw SetFileError(error_message(name_, errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw SetFileError(error_message(name_, error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw SetFileError(name_ + (S_ISDIR(info.st_mode) ? ": Is a directory" : ": Not a regular file"));
  }
  modified_ns_ = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  size_ = static_cast<std::uint64_t>(info.st_size);
}

SetFile::~SetFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SetFile::read(SetVisitor& visitor, LockWaiter& waiter) {
  const SharedLock lock(fd_, name_, waiter);
  const std::unique_ptr<char[]> block(new char[kBlock]);
  SetTextReader lines(visitor);
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd_, block.get(), kBlock, at);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SetFileError(error_message(name_, errno));
    }
    if (got == 0) {
      lines.finish();
      return;
    }
    at += got;
    if (!lines.feed(std::string_view(block.get(), static_cast<std::size_t>(got)))) return;
  }
}

SetCount SetFile::count(LockWaiter& waiter) {
  struct Counting final : SetVisitor {
    bool record(const RecordSeen&) override {
      ++count.records;
      return true;
    }
    bool skipped(const LineSkipped&) override {
      ++count.skipped;
      return true;
    }
    SetCount count;
  } counting;
  read(counting, waiter);
  return counting.count;
}

std::vector<std::string> list_set_files(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 4) continue;
    const std::string_view extension = name.substr(name.size() - 4);
    if (extension[0] != '.' || (extension[1] | 0x20) != 'd' || (extension[2] | 0x20) != 'a' ||
        (extension[3] | 0x20) != 't') {
      continue;
    }
    struct stat info {};
    const std::string path = directory + "/" + std::string(name);
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string find_set_file(const std::string& name) {
  if (name.empty()) return {};
  if (exists(name)) return name;
  const std::string with_extension = name + ".DAT";
  if (exists(with_extension)) return with_extension;
  // A name in any letter case: only in the directory named, and only when one file matches.
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string found;
  for (const std::string& candidate : list_set_files(directory)) {
    if (equal_ignoring_case(candidate, base) || equal_ignoring_case(candidate, base + ".DAT")) {
      if (!found.empty()) return {};
      found = candidate;
    }
  }
  if (found.empty()) return {};
  return slash == std::string::npos ? found : directory + "/" + found;
}

}  // namespace torgen
