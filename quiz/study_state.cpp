// The study state file: its text, its place, and its atomic, merged, locked saves.
#include "quiz/study_state.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "quiz/read_to_end.h"
#include "posix/write_all.h"

namespace torgen::quiz {

namespace {

constexpr std::string_view kMagic = "nivor study state ";
// A change to the line layout or to question_key calls for a new number here, since the keys in
// old files would no longer match their questions.
constexpr int kVersion = 1;
constexpr char kHex[] = "0123456789abcdef";

std::string hex64(std::uint64_t value) {
  std::string text(16, '0');
  // Fills from the last digit back, so leading zeros stay and the width is fixed: 0x1f gives
  // 000000000000001f.
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kHex[value & 15];
  return text;
}

std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    // Through uint8_t, because a signed char would spread its sign bit over the hash and give a
    // set another file name on another machine.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;

std::string errno_text(int error) { return std::strerror(error); }

// The set's path as the file's set line writes it.
std::string escaped_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<std::uint8_t>(c);
    // Blanks, control bytes and "%" itself are written as %XX, so "MY SET" becomes MY%20SET, and
    // an LF in a path becomes %0A instead of breaking the file's line structure.
    if (b < 33 || b >= 127 || c == '%') {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The next line of `text` from `at` (without its LF); false at the end or at a last
// line without an LF.
bool next_line(std::string_view text, std::size_t& at, std::string_view& line) {
  const std::size_t end = text.find('\n', at);
  // A last line without its LF counts as absent, which is how parse_state notices a file cut off
  // in the middle of a line.
  if (end == std::string_view::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

std::optional<std::uint64_t> parse_hex64(std::string_view text) {
  // With exactly 16 digits the shifts below fill the 64 bits and lose none. Capitals are refused,
  // as hex64 never writes them.
  if (text.size() != 16) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return std::nullopt;
    v = v << 4 | static_cast<std::uint64_t>(digit);
  }
  return v;
}

std::optional<std::pair<QuestionKey, Card>> parse_card(std::string_view line) {
  // KEY BOX LAST FIRST: 16 + 1 + 1 + 1 + 10 + 1 + 10 bytes.
  if (line.size() != 40 || line[16] != ' ' || line[18] != ' ' || line[29] != ' ') return std::nullopt;
  const std::optional<std::uint64_t> key = parse_hex64(line.substr(0, 16));
  // Any byte can stand here, so the box may come out negative or large; the range check below
  // refuses it before a Card is made.
  const int box = line[17] - '0';
  const std::optional<Day> last = parse_day(line.substr(19, 10));
  const std::optional<Day> first = parse_day(line.substr(30, 10));
  // The first answer cannot be later than the last one that counted; equal days are right for a
  // question answered on one day only.
  if (!key || box < 1 || box > kBoxes || !last || !first || *first > *last) return std::nullopt;
  return std::pair{*key, Card{box, *last, *first}};
}

// Makes `path` and the directories above it (0700, as for the user's state).
void make_directories(const std::string& path) {
  // Starts at 1 so that the root's slash does not give an empty name. For "/a/b" the stops are at
  // 2 and 4, making "/a" and then "/a/b".
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    // EEXIST is the usual case for the upper directories, and also covers another session making
    // the same one at this moment.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      throw StudyStateError("cannot create " + part + ": " + errno_text(errno));
    }
  }
}

// An exclusive flock of a lock file, held for the object's life.
class LockHeld {
 public:
  // The lock is on a file of its own, since write_file replaces the state file by a rename and a
  // lock on that would stay with the old inode. The lock file is left in place for the next
  // session to lock the same one.
  explicit LockHeld(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw StudyStateError("cannot open " + path + ": " + errno_text(errno));
    // Waits as long as another session holds the lock; a signal that interrupts the wait only
    // starts it again.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno. The descriptor is closed by hand because a
      // constructor that throws runs no destructor.
      const int error = errno;
      ::close(fd_);
      throw StudyStateError("cannot lock " + path + ": " + errno_text(error));
    }
  }
  // Closing the descriptor releases the flock, so each way out of the holder's scope, a throw
  // included, frees the lock.
  ~LockHeld() { ::close(fd_); }
  LockHeld(const LockHeld&) = delete;
  LockHeld& operator=(const LockHeld&) = delete;

 private:
  int fd_ = -1;
};

// Local time as YYYYMMDD-HHMMSS, for the name of a file kept aside.
std::string stamp_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

// The keys are stored in the state files, so a change to any constant, shift or order here cuts
// every saved card off from its question.
QuestionKey question_key(const std::array<std::string_view, 5>& texts) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  const auto mix = [&](std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    return hash ^ (hash >> 29);
  };
  std::uint64_t hash = kFnvBasis;
  for (const std::string_view text : texts) {
    // The length goes in before the bytes, so "ab","c" and "a","bc" give different input, and a
    // last word filled up with zeros differs from a text that really ends in zero bytes.
    hash = mix(hash, text.size());
    std::size_t at = 0;
    for (; at < text.size(); at += 8) {
      // Little-endian words, whatever the machine, so a key is the same everywhere.
      std::uint64_t word = 0;
      for (std::size_t i = 0; i < 8 && at + i < text.size(); ++i) {
        // The first byte lands lowest: "AB" gives 0x4241. The cast to uint8_t keeps bytes from 128
        // up from setting the higher bits.
        word |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(text[at + i])) << (8 * i);
      }
      hash = mix(hash, word);
    }
  }
  // splitmix64's finish, so that every bit of the key depends on every byte.
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
  return hash ^ (hash >> 31);
}

// Writes the cards in the order Cards yields them, which has to be the key order that parse_state
// demands when it appends them.
std::string state_text(const Cards& cards, std::string_view set_path) {
  std::string text = std::string(kMagic) + std::to_string(kVersion) + "\nset " + escaped_path(set_path) + "\n";
  // A card line is 40 bytes and its LF, so 41; the 16 leave room for the end line.
  text.reserve(text.size() + cards.size() * 41 + 16);
  for (const auto& [key, card] : cards) {
    text += hex64(key);
    text += ' ';
    // The box takes a single character, and parse_card finds the fields by fixed offsets, so a box
    // of two digits would not fit this layout.
    text += static_cast<char>('0' + card.box);
    text += ' ';
    text += day_text(card.last);
    text += ' ';
    text += day_text(card.first);
    text += '\n';
  }
  text += "end " + std::to_string(cards.size()) + "\n";
  return text;
}

std::optional<Cards> parse_state(std::string_view text, std::string& why) {
  std::size_t at = 0;
  std::string_view line;
  if (!next_line(text, at, line) || !line.starts_with(kMagic)) {
    why = "not a study state file";
    return std::nullopt;
  }
  const std::string_view version = line.substr(kMagic.size());
  if (version != std::to_string(kVersion)) {
    // A number of several digits, or one digit above kVersion, is taken as newer: "2" and "10"
    // are, while an empty version, "0" or "1x" is not.
    const bool newer = !version.empty() && version.find_first_not_of("0123456789") == std::string_view::npos &&
                       (version.size() > 1 || version[0] > '0' + kVersion);
    why = newer ? "made by a newer nivor (version " + std::string(version) + ")" : "not a study state file";
    return std::nullopt;
  }
  // Only the prefix is checked. The path is there for a human reader and is not compared with the
  // set's own.
  if (!next_line(text, at, line) || !line.starts_with("set ")) {
    why = "damaged at line 2";
    return std::nullopt;
  }
  Cards cards;
  // Sized from the text's real length, not from the count the file claims, so a wrong count cannot
  // ask for a huge allocation.
  cards.reserve(text.size() / 41);
  std::size_t number = 2;
  for (;;) {
    ++number;
    // The end line is required, so a file cut exactly between two card lines is caught too.
    if (!next_line(text, at, line)) {
      why = "cut short at line " + std::to_string(number);
      return std::nullopt;
    }
    if (line.starts_with("end ")) break;
    const auto card = parse_card(line);
    if (!card || !cards.append(card->first, card->second)) {  // in order, each key once
      why = "damaged at line " + std::to_string(number);
      return std::nullopt;
    }
  }
  // The count must match digit for digit and nothing may follow the end line, so lost card lines
  // or appended bytes make the whole file refused.
  if (line.substr(4) != std::to_string(cards.size()) || at != text.size()) {
    why = "damaged at line " + std::to_string(number);
    return std::nullopt;
  }
  return cards;
}

std::string state_directory() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // A relative path is ignored, as the state's place would otherwise change with the working
  // directory.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/nivor";
  std::string home;
  const char* env_home = std::getenv("HOME");
  if (env_home != nullptr && env_home[0] == '/') {
    home = env_home;
  } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  if (home.empty()) throw StudyStateError("no home directory for the study state (set HOME or XDG_STATE_HOME)");
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // A home of "/" becomes empty first, giving "/.local/state/nivor" and not a doubled slash.
  return (home == "/" ? "" : home) + "/.local/state/nivor";
}

std::string state_file_name(std::string_view set_path) {
  const std::size_t slash = set_path.rfind('/');
  std::string base(set_path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  // Keeps the name short enough for the endings added later (.lock, .tmp, .damaged-...). Cutting
  // is harmless to uniqueness, because the hash below covers the full path.
  if (base.size() > 64) base.resize(64);
  for (char& c : base) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) c = '_';
  }
  // A leading "_" keeps a set named ".X" from giving a hidden state file, and stands in for an
  // empty name.
  std::string name = base.empty() || base[0] == '.' ? std::string(1, '_') : std::string();
  name += base;
  name += '-';
  name += hex64(fnv1a(kFnvBasis, set_path));
  name += ".study";
  return name;
}

StudyState::StudyState(std::string directory, std::string set_path, bool repair)
    : directory_(std::move(directory)), set_path_(std::move(set_path)) {
  // Set before load, which reads this path and derives the lock's and the kept file's names from
  // it.
  path_ = directory_ + "/" + state_file_name(set_path_);
  // Without `repair` nothing is created on disk, so a mere look at the progress leaves no
  // directory behind.
  if (repair) make_directories(directory_);
  load(repair);
}

// Three outcomes: cards, which are empty with `missing` set when there is no file; nothing with
// `why` set when the content is refused; a throw when the system cannot open or read it. Only the
// second leads to keep_aside.
std::optional<Cards> StudyState::read_file(std::string& why, bool& missing) const {
  missing = false;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return Cards{};
    }
    throw StudyStateError("cannot open " + path_ + ": " + errno_text(errno));
  }
  std::string text;
  const bool whole = read_to_end(fd, text);
  const int error = errno;
  ::close(fd);
  if (!whole) throw StudyStateError("cannot read " + path_ + ": " + errno_text(error));
  return parse_state(text, why);
}

void StudyState::load(bool repair) {
  std::string why;
  bool missing = false;
  // Read without the lock: since saves rename a finished file into place, this sees a whole old
  // file or a whole new one.
  if (std::optional<Cards> cards = read_file(why, missing)) {
    cards_ = std::move(*cards);
    return;
  }
  if (!repair) {
    notice_ = "nivor: " + path_ + ": " + why + "; left as it is";
    return;
  }
  LockHeld lock(path_ + ".lock");
  // Read again under the lock: another session may have just saved a good one.
  if (std::optional<Cards> cards = read_file(why, missing)) {
    cards_ = std::move(*cards);
    return;
  }
  keep_aside(why);
}

// Both callers hold the lock, so the file moved away is the one just found bad and not a good one
// saved in between.
void StudyState::keep_aside(const std::string& why) {
  const std::string base = path_ + ".damaged-" + stamp_now();
  std::string aside = base;
  // link fails where the name is taken, so nothing is ever overwritten.
  for (int n = 2; ::link(path_.c_str(), aside.c_str()) != 0; ++n) {
    // The names tried are the stamped one, then "-2" up to "-99"; any failure other than a taken
    // name ends the attempt at once.
    if (errno != EEXIST || n > 99) throw StudyStateError("cannot keep " + path_ + " aside: " + errno_text(errno));
    aside = base + "-" + std::to_string(n);
  }
  ::unlink(path_.c_str());
  notice_ = "nivor: " + path_ + ": " + why + "; kept as " + aside + ", the study starts anew";
}

// To be called under the lock: the temporary name is fixed, and two writers would truncate each
// other's text.
void StudyState::write_file(const Cards& cards) const {
  const std::string text = state_text(cards, set_path_);
  // Beside the state file and thus on its file system, which rename needs in order to replace it
  // in one step.
  const std::string temporary = path_ + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw StudyStateError("cannot create " + temporary + ": " + errno_text(errno));
  // The data must be on disk before the rename; otherwise a power loss could leave the new name on
  // an empty or partial file.
  if (!write_all(fd, text) || ::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw StudyStateError("cannot write " + temporary + ": " + errno_text(error));
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw StudyStateError("cannot rename " + temporary + ": " + errno_text(error));
  }
  // Makes the rename itself durable. Failure here is ignored, as the complete new file is already
  // in place.
  const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void StudyState::save(QuestionKey key, const Card& card) {
  mine_[key] = card;
  // Taken before the read and held until the return, so no other session's save can fall between
  // reading and writing. It needs the directory to exist.
  LockHeld lock(path_ + ".lock");
  std::string why;
  bool missing = false;
  std::optional<Cards> disk = read_file(why, missing);
  // The damaged file goes aside and the empty Cards set here lead into the branch that restores
  // this session's cards.
  if (!disk) {
    keep_aside(why);
    disk.emplace();
  }
  // This card over what is there; all of this session's where the file was lost, so
  // that a later answer of another session to the same question is not undone.
  if (missing || disk->empty()) {
    for (const auto& [k, c] : mine_) (*disk)[k] = c;
  } else {
    (*disk)[key] = card;
  }
  write_file(*disk);
  // Only after the write succeeded, so after a throw cards() still shows the last state read or
  // written.
  cards_ = std::move(*disk);
}

}  // namespace torgen::quiz
