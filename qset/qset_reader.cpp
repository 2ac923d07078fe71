// Reading a question set file back, in large blocks, line by line.
//
// The lines of a block are found with memchr and read in place; only a line that a
// block boundary cuts is copied to the front of the buffer, and of a line longer
// than any record only its first bytes are kept, so memory stays one block however
// large the file is.
#include "qset/qset_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace torgen {

namespace {

constexpr char kEndMarkByte = 26;
constexpr std::size_t kKeep = kLongestRecordLine + 1;  // bytes kept of an overlong line

// How a line ended.
enum class Ending : std::uint8_t { kLineEnd, kEndOfText, kEndMark };

// Turns lines into records and skipped lines for the visitor.
class LineSink {
 public:
  LineSink(SetVisitor& visitor, std::uint64_t first_line) : visitor_(visitor), line_(first_line) {}

  // One line without its LF; `overlong` when only its first kKeep bytes are there.
  void line(std::string_view text, std::uint64_t offset, bool overlong, Ending ending) {
    if (stopped_) return;
    if (ending != Ending::kLineEnd && text.empty()) return;  // the text ends at a line start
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
      stopped_ = !visitor_.record(RecordSeen{items, number, offset});
    } else {
      if (text.size() > kKeep) text = text.substr(0, kKeep);
      stopped_ = !visitor_.skipped(LineSkipped{text, number, offset, fault, item});
    }
  }
  bool stopped() const { return stopped_; }

 private:
  SetVisitor& visitor_;
  std::uint64_t line_;
  bool stopped_ = false;
};

// Hands every whole line of data[0, size) to the sink; the index where the last,
// unfinished line starts (size when there is none).
std::size_t scan_lines(const char* data, std::size_t size, std::uint64_t base, LineSink& sink,
                       bool& first_overlong, std::uint64_t first_offset) {
  std::size_t start = 0;
  while (start < size && !sink.stopped()) {
    const void* found = std::memchr(data + start, '\n', size - start);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    sink.line(std::string_view(data + start, end - start), start == 0 ? first_offset : base + start,
              first_overlong, Ending::kLineEnd);
    first_overlong = false;
    start = end + 1;
  }
  return start;
}

std::string error_message(const std::string& name, int error) { return name + ": " + std::strerror(error); }

}  // namespace

std::string describe_fault(LineFault fault, int item) {
  switch (fault) {
    case LineFault::kNone: return "a record";
    case LineFault::kNotFiveItems: return "not five quoted items";
    case LineFault::kUnclosedQuote: return "unclosed quote";
    case LineFault::kEndMarkInside: return "byte 26 inside the line";
    case LineFault::kItemTooLong:
      return "item " + std::to_string(item) + " longer than " +
             std::to_string(kItemLimits[static_cast<std::size_t>(item - 1)]) + " bytes";
    case LineFault::kLineTooLong: return "line longer than " + std::to_string(kLongestRecordLine) + " bytes";
  }
  return "?";
}

LineFault parse_record_line(std::string_view line, RecordItems& items, int& item) {
  std::size_t at = 0;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (field > 0) {
      if (at >= line.size() || line[at] != ',') return LineFault::kNotFiveItems;
      ++at;
    }
    if (at >= line.size() || line[at] != '"') return LineFault::kNotFiveItems;
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return LineFault::kUnclosedQuote;
    items[field] = line.substr(at + 1, close - at - 1);
    at = close + 1;
  }
  if (at != line.size()) return LineFault::kNotFiveItems;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (items[field].size() > kItemLimits[field]) {
      item = static_cast<int>(field + 1);
      return LineFault::kItemTooLong;
    }
  }
  return LineFault::kNone;
}

void read_set_text(std::string_view bytes, SetVisitor& visitor, std::uint64_t first_offset, std::uint64_t first_line) {
  const std::size_t mark = bytes.find(kEndMarkByte);
  const std::string_view text = bytes.substr(0, mark);
  LineSink sink(visitor, first_line);
  bool overlong = false;
  const std::size_t rest = scan_lines(text.data(), text.size(), first_offset, sink, overlong, first_offset);
  sink.line(text.substr(rest), first_offset + rest, false,
            mark == std::string_view::npos ? Ending::kEndOfText : Ending::kEndMark);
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
}

SetFile::~SetFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SetFile::read(SetVisitor& visitor, std::uint64_t offset, std::uint64_t line, std::size_t block) {
  if (block < kKeep) block = kKeep;
  // The writer holds its exclusive lock for one record at a time: waiting here is
  // waiting for that record to be whole.
  while (::flock(fd_, LOCK_SH) != 0) {
    if (errno != EINTR) throw SetFileError(error_message(name_, errno));
  }
  struct Unlock {
    int fd;
    ~Unlock() { ::flock(fd, LOCK_UN); }
  } unlock{fd_};

  const std::unique_ptr<char[]> buffer(new char[kKeep + block]);
  char* const data = buffer.get();
  LineSink sink(visitor, line);
  std::size_t kept = 0;           // bytes of the unfinished line at the front
  std::uint64_t kept_offset = offset;  // the file offset of that line
  bool overlong = false;          // that line is longer than kKeep; only kKeep kept
  std::uint64_t position = offset;
  for (;;) {
    ssize_t got;
    do {
      got = ::pread(fd_, data + kept, block, static_cast<off_t>(position));
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw SetFileError(error_message(name_, errno));
    if (got == 0) {
      sink.line(std::string_view(data, kept), kept_offset, overlong, Ending::kEndOfText);
      return;
    }
    // data[i] for i >= kept is the byte at base + i (the kept bytes of an overlong
    // line are not; only whole lines after it need their offsets).
    const std::uint64_t base = position - kept;
    position += static_cast<std::uint64_t>(got);
    std::size_t size = kept + static_cast<std::size_t>(got);
    const void* mark = std::memchr(data + kept, kEndMarkByte, static_cast<std::size_t>(got));
    if (mark != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    // With an overlong line in front, its kept bytes and the new ones are not one
    // text; only its end matters, and scan_lines hands it on flagged.
    const std::size_t rest = scan_lines(data, size, base, sink, overlong, kept_offset);
    if (sink.stopped()) return;
    if (mark != nullptr) {
      sink.line(std::string_view(data + rest, size - rest), rest == 0 ? kept_offset : base + rest, overlong,
                Ending::kEndMark);
      return;
    }
    // The unfinished line moves to the front (of an overlong one, its first bytes).
    const std::uint64_t rest_offset = rest == 0 ? kept_offset : base + rest;
    if (rest != 0) overlong = false;
    const std::size_t unfinished = size - rest;
    if (unfinished > kKeep) overlong = true;
    const std::size_t keep = unfinished > kKeep ? kKeep : unfinished;
    if (rest != 0) std::memmove(data, data + rest, keep);
    kept = keep;
    kept_offset = rest_offset;
  }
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
