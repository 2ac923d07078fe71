// Reading set files back: a table of hand-made files read from memory, in pieces small
// enough to cut every line, and from disk; damaged files over several blocks; a
// 100 MB file; the shared lock against a writer, with its bounded wait; and the
// files of a directory.
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qset/qset_reader.h"
#include "qset_test_support.h"

namespace torgen::test {
namespace {

using namespace std::chrono_literals;

// What a reading saw: each record and each skipped line (with the bytes it holds of
// it), in order.
struct Seen final : SetVisitor {
  bool record(const RecordSeen& r) override {
    std::string text = std::to_string(r.line) + ":";
    for (std::size_t i = 0; i < 5; ++i) text += (i ? "|" : "") + std::string(r.items[i]);
    events.push_back(text);
    return true;
  }
  bool skipped(const LineSkipped& line) override {
    events.push_back(std::to_string(line.line) + " skipped: " + describe_fault(line.fault, line.item));
    texts.emplace_back(line.text);
    return true;
  }
  std::vector<std::string> events;
  std::vector<std::string> texts;
};

// A wait for a lock that notes what the reader told it; `limit` as given.
struct NotedWait final : LockWaiter {
  explicit NotedWait(std::chrono::milliseconds wait = kLockWait) : wait_(wait) {}
  std::chrono::milliseconds limit() const override { return wait_; }
  void waiting() override { notes.push_back("waiting"); }
  void sleep(std::chrono::microseconds step) override {
    ++sleeps;
    LockWaiter::sleep(step);
  }
  void ended() override { notes.push_back("ended"); }
  std::chrono::milliseconds wait_;
  std::vector<std::string> notes;
  int sleeps = 0;
};

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> seen;
};
[[maybe_unused]] void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

const std::string kArk = "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"";
const std::string kArkSeen = "WHO BUILT THE ARK?||NOAH, MOSES OR ADAM|NOAH|GEN 6:14";
const std::string kTwo = "\"A\",\"B\",\"C\",\"D\",\"E\"";
const std::string k255(255, 'X');

std::string item_line(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                      const std::string& e) {
  return "\"" + a + "\",\"" + b + "\",\"" + c + "\",\"" + d + "\",\"" + e + "\"";
}

const std::vector<ReaderCase> kCases = {
    {"Empty", "", {}},
    {"CrLf", kArk + "\r\n" + kTwo + "\r\n", {"1:" + kArkSeen, "2:A|B|C|D|E"}},
    {"LoneLf", kArk + "\n" + kTwo + "\n", {"1:" + kArkSeen, "2:A|B|C|D|E"}},
    {"MixedLineEnds", kTwo + "\n" + kTwo + "\r\n" + kTwo, {"1:A|B|C|D|E", "2:A|B|C|D|E", "3:A|B|C|D|E"}},
    {"EndMarkAndPadding", kTwo + "\r\n" + std::string(90, '\x1A') + kArk + "\r\n", {"1:A|B|C|D|E"}},
    {"EndMarkRightAfterARecord", kTwo + "\x1A" + "junk", {"1:A|B|C|D|E"}},
    {"EndMarkInsideALine", kTwo + "\r\n\"AB\x1A" "CD\",\"\",\"\",\"\",\"\"\r\n" + kTwo + "\r\n",
     {"1:A|B|C|D|E", "2 skipped: byte 26 inside the line"}},
    {"TornLastLine", kTwo + "\r\n\"HALF A QUE", {"1:A|B|C|D|E", "2 skipped: unclosed quote"}},
    {"TornBetweenItems", kTwo + "\r\n\"A\",\"B\",", {"1:A|B|C|D|E", "2 skipped: not five quoted items"}},
    {"LastLineWithoutLineEnd", kTwo + "\r\n" + kTwo + "\r", {"1:A|B|C|D|E", "2:A|B|C|D|E"}},
    {"GluedLine", kTwo + kTwo + "\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2:A|B|C|D|E"}},
    {"QuoteInsideAnItem", "\"SAY \"HI\"\",\"\",\"\",\"A\",\"V\"\r\n", {"1 skipped: not five quoted items"}},
    {"FourItems", "\"A\",\"B\",\"C\",\"D\"\r\n", {"1 skipped: not five quoted items"}},
    {"SixItems", kTwo + ",\"F\"\r\n", {"1 skipped: not five quoted items"}},
    {"BlanksAroundItems", "\"A\", \"B\",\"C\",\"D\",\"E\"\r\n", {"1 skipped: not five quoted items"}},
    {"EmptyLine", "\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2:A|B|C|D|E"}},
    {"EmptyItems", "\"\",\"\",\"\",\"\",\"\"\r\n", {"1:||||"}},
    {"LongestItems",
     item_line(std::string(74, 'Q'), std::string(74, 'R'), std::string(74, 'C'), std::string(22, 'A'),
               std::string(22, 'V')) + "\r\n",
     {"1:" + std::string(74, 'Q') + "|" + std::string(74, 'R') + "|" + std::string(74, 'C') + "|" +
      std::string(22, 'A') + "|" + std::string(22, 'V')}},
    {"AnswerOneTooLong", item_line("Q", "", "", std::string(23, 'A'), "V") + "\r\n",
     {"1 skipped: item 4 longer than 22 bytes"}},
    {"QuestionOneTooLong", item_line(std::string(75, 'Q'), "", "", "A", "V") + "\n" + kTwo + "\n",
     {"1 skipped: item 1 longer than 74 bytes", "2:A|B|C|D|E"}},
    {"VerseOneTooLong", kTwo + "\n" + item_line("Q", "", "", "A", std::string(23, 'V')) + "\r\n",
     {"1:A|B|C|D|E", "2 skipped: item 5 longer than 22 bytes"}},
    {"TwoCarriageReturns", kTwo + "\r\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2:A|B|C|D|E"}},
    {"CommaAfterTheLastItem", kTwo + ",\r\n", {"1 skipped: not five quoted items"}},
    {"OddQuotesThenRecords", "\"A\",\"B\",\"C\",\"D\",\"E\r\n" + kTwo + "\r\n",
     {"1 skipped: unclosed quote", "2:A|B|C|D|E"}},
    {"Items255Bytes", item_line(k255, k255, k255, k255, k255) + "\r\n" + kTwo + "\r\n",
     {"1 skipped: line longer than 280 bytes", "2:A|B|C|D|E"}},
    {"Cp437Bytes", item_line("\x82\xE1\xFB\x01\x7F", "\x0D", "", "\xC9", "\xFF") + "\r\n",
     {"1:\x82\xE1\xFB\x01\x7F|\x0D||\xC9|\xFF"}},
};

class ReaderTable : public ScratchDir, public testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, InMemory) {
  Seen seen;
  read_set_text(GetParam().bytes, seen);
  EXPECT_EQ(seen.events, GetParam().seen);
}

// Fed in pieces of every size from the smallest on, so that the ends of pieces fall
// inside every line, item and line end: the same as in one piece, the bytes of the
// lines skipped too.
TEST_P(ReaderTable, InPiecesOfAnySize) {
  Seen whole;
  read_set_text(GetParam().bytes, whole);
  const std::string_view bytes = GetParam().bytes;
  for (std::size_t piece = 1; piece < 700; piece += 37) {
    Seen seen;
    SetTextReader reader(seen);
    bool going = true;
    for (std::size_t at = 0; going && at < bytes.size(); at += piece) going = reader.feed(bytes.substr(at, piece));
    if (going) reader.finish();
    EXPECT_EQ(seen.events, whole.events) << "pieces of " << piece;
    EXPECT_EQ(seen.texts, whole.texts) << "pieces of " << piece;
  }
}

TEST_P(ReaderTable, FromDisk) {
  write_bytes(at("SET.DAT"), GetParam().bytes);
  SetFile file(at("SET.DAT"), "SET.DAT");
  Seen seen;
  NotedWait wait;
  file.read(seen, wait);
  EXPECT_EQ(seen.events, GetParam().seen);
  EXPECT_EQ(wait.notes, std::vector<std::string>{}) << "no writer, no wait";
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& p) { return std::string(p.param.name); });

TEST(Reader, AVisitorStopsTheReading) {
  struct First final : SetVisitor {
    bool record(const RecordSeen&) override {
      ++records;
      return false;
    }
    int records = 0;
  } first;
  read_set_text(kTwo + "\r\n" + kTwo + "\r\n", first);
  EXPECT_EQ(first.records, 1);
}

// What the writer formats, the reader reads back as the same five items.
TEST(Reader, ReadsBackWhatTheWriterFormats) {
  const RecordItems items = {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"};
  const std::string line = format_record_line(items);
  EXPECT_EQ(line, kArk + "\r\n");
  RecordItems read;
  int item = 0;
  EXPECT_EQ(parse_record_line(std::string_view(line).substr(0, line.size() - 2), read, item), LineFault::kNone);
  EXPECT_EQ(read, items);
}

class ReaderFiles : public ScratchDir {};

// The file is opened read-only: one without write permission reads, and nothing changes.
TEST_F(ReaderFiles, ReadOnlyFileIsReadAndLeftAsItWas) {
  const std::string bytes = kTwo + "\r\n\x1A\x1A";
  write_bytes(at("RO.DAT"), bytes);
  ASSERT_EQ(::chmod(at("RO.DAT").c_str(), 0444), 0);
  struct stat before {};
  ASSERT_EQ(::stat(at("RO.DAT").c_str(), &before), 0);
  {
    SetFile file(at("RO.DAT"), "RO.DAT");
    Seen seen;
    NotedWait wait;
    file.read(seen, wait);
    EXPECT_EQ(seen.events.size(), 1u);
  }
  struct stat after {};
  ASSERT_EQ(::stat(at("RO.DAT").c_str(), &after), 0);
  EXPECT_EQ(read_bytes(at("RO.DAT")), bytes);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(ReaderFiles, FilesThatCannotBeReadAreOneLineMessages) {
  ASSERT_EQ(::mkdir(at("DIR.DAT").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(at("PIPE.DAT").c_str(), 0644), 0);
  write_bytes(at("NOPE.DAT"), kTwo);
  ASSERT_EQ(::chmod(at("NOPE.DAT").c_str(), 0), 0);
  const auto message = [](const std::string& path, const std::string& name) -> std::string {
    try {
      SetFile file(path, name);
    } catch (const SetFileError& error) {
      return error.what();
    }
    return "opened";
  };
  EXPECT_EQ(message(at("GONE.DAT"), "GONE.DAT"), "GONE.DAT: No such file or directory");
  EXPECT_EQ(message(at("DIR.DAT"), "DIR.DAT"), "DIR.DAT: Is a directory");
  EXPECT_EQ(message(at("PIPE.DAT"), "PIPE.DAT"), "PIPE.DAT: Not a regular file");
  if (::geteuid() != 0) {
    EXPECT_EQ(message(at("NOPE.DAT"), "NOPE.DAT"), "NOPE.DAT: Permission denied");
  }
}

// Files of records with random damage (a byte changed, dropped or doubled, items
// grown past their limits, lines joined), each over several blocks so that block
// ends fall in all kinds of places: read from disk, they read as their bytes do in
// memory.
TEST_F(ReaderFiles, AFileReadsAsItsBytesInMemory) {
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  const std::string specials = "\",\r\nX \x1A";
  for (int file = 0; file < 20; ++file) {
    std::string bytes;
    while (bytes.size() < 3 * SetFile::kBlock) {
      std::string record = item_line(std::string(next(80), 'Q'), std::string(next(76), 'R'), std::string(next(76), ','),
                                     std::string(next(24), 'A'), std::string(next(24), 'V'));
      const std::size_t damage = next(6);
      if (damage == 0) record[next(record.size())] = specials[next(specials.size() - 1)];
      if (damage == 1) record.erase(next(record.size()), 1);
      if (damage == 2) record.insert(next(record.size()), 1, specials[next(3)]);
      if (next(500) == 0) record.insert(0, std::string(next(2000), 'L'));
      bytes += record + (next(5) == 0 ? "\n" : next(20) == 0 ? "" : "\r\n");
    }
    if (file % 4 == 3) bytes.insert(bytes.size() / 2 + next(1000), 1, '\x1A');
    write_bytes(at("RANDOM.DAT"), bytes);
    Seen in_memory;
    read_set_text(bytes, in_memory);
    SetFile set(at("RANDOM.DAT"), "RANDOM.DAT");
    Seen from_disk;
    NotedWait wait;
    set.read(from_disk, wait);
    ASSERT_EQ(from_disk.events, in_memory.events) << "file " << file;
    ASSERT_EQ(from_disk.texts, in_memory.texts) << "file " << file;
  }
}

// A writer holds its exclusive lock while it appends a record; the reader waits for
// it and then sees the whole record, never a part.
TEST_F(ReaderFiles, WaitsForAWriterToFinishItsRecord) {
  write_bytes(at("LOCK.DAT"), kTwo + "\r\n");
  const int writer = ::open(at("LOCK.DAT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  ASSERT_EQ(::write(writer, "\"HALF", 5), 5);

  std::atomic<bool> done{false};
  Seen seen;
  NotedWait wait;
  std::thread reader([&] {
    SetFile file(at("LOCK.DAT"), "LOCK.DAT");
    file.read(seen, wait);
    done = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(done.load()) << "read while the writer held its lock";
  const std::string rest = "\",\"\",\"\",\"X\",\"Y\"\r\n";
  ASSERT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::flock(writer, LOCK_UN);
  ::close(writer);
  reader.join();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"1:A|B|C|D|E", "2:HALF|||X|Y"}));
  EXPECT_EQ(wait.notes, (std::vector<std::string>{"waiting", "ended"}));
  EXPECT_GT(wait.sleeps, 1) << "tried again after sleeps";
}

// A lock that is kept is waited for only up to the waiter's limit, then the reading
// gives up with a message that names the set; a look that takes no wait gives up
// at the first try.
TEST_F(ReaderFiles, GivesUpOnALockThatIsKept) {
  write_bytes(at("KEPT.DAT"), kTwo + "\r\n");
  const int writer = ::open(at("KEPT.DAT").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  SetFile file(at("KEPT.DAT"), "KEPT.DAT");
  for (const auto limit : {std::chrono::milliseconds(0), std::chrono::milliseconds(100)}) {
    NotedWait wait(limit);
    Seen seen;
    std::string message;
    try {
      file.read(seen, wait);
    } catch (const SetBusy& busy) {
      message = busy.what();
    }
    EXPECT_EQ(message, "KEPT.DAT: locked by another program") << limit.count() << " ms";
    EXPECT_EQ(seen.events, std::vector<std::string>{});
    const std::vector<std::string> notes =
        limit.count() == 0 ? std::vector<std::string>{} : std::vector<std::string>{"waiting", "ended"};
    EXPECT_EQ(wait.notes, notes) << limit.count() << " ms";
    if (limit.count() == 0) {
      EXPECT_EQ(wait.sleeps, 0);
    }
  }
  ::close(writer);
  NotedWait wait;
  const SetCount count = file.count(wait);
  EXPECT_EQ(count.records, 1u) << "read once the writer has gone";
}

// The reader holds its shared lock for the whole reading: a writer cannot take its
// exclusive one meanwhile, and can right after.
TEST_F(ReaderFiles, HoldsItsSharedLockWhileReading) {
  write_bytes(at("HELD.DAT"), kTwo + "\r\n" + kTwo + "\r\n");
  const int writer = ::open(at("HELD.DAT").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct TryWriter final : SetVisitor {
    explicit TryWriter(int fd) : fd_(fd) {}
    bool record(const RecordSeen&) override {
      refused += ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 1 : 0;
      return true;
    }
    int fd_;
    int refused = 0;
  } visitor(writer);
  SetFile file(at("HELD.DAT"), "HELD.DAT");
  NotedWait wait;
  file.read(visitor, wait);
  EXPECT_EQ(visitor.refused, 2);
  EXPECT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  ::close(writer);
}

// 100 MB of records with a broken line near the end: every record is counted and
// the broken line found by its number, in one block of memory.
TEST_F(ReaderFiles, AHundredMegabyteSet) {
  const std::string record = item_line("WHAT IS THE QUESTION NUMBER HERE?", "", "A, B OR C", "A", "GEN 1:1") + "\r\n";
  const std::size_t records = (100u << 20) / record.size();
  {
    std::string chunk;
    for (int i = 0; i < 4096; ++i) chunk += record;
    const int fd = ::open(at("BIG.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::size_t written = 0;
    while (written + 4096 <= records) {
      ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
      written += 4096;
    }
    const std::string tail = "\"BROKEN\r\n" + record;
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    written += 1;
    ::close(fd);
    struct Count final : SetVisitor {
      bool record(const RecordSeen& r) override {
        ++records;
        last_line = r.line;
        return true;
      }
      bool skipped(const LineSkipped& line) override {
        skipped_lines.push_back(line.line);
        return true;
      }
      std::uint64_t records = 0;
      std::uint64_t last_line = 0;
      std::vector<std::uint64_t> skipped_lines;
    } count;
    SetFile file(at("BIG.DAT"), "BIG.DAT");
    NotedWait wait;
    file.read(count, wait);
    EXPECT_EQ(count.records, written);
    EXPECT_EQ(count.skipped_lines, std::vector<std::uint64_t>{written});
    EXPECT_EQ(count.last_line, written + 1);
  }
}

TEST_F(ReaderFiles, SetFilesOfADirectoryInAnyCase) {
  for (const char* name : {"A.DAT", "b.dat", "C.Dat", "D.DAT.BAK", "E.TXT", ".DAT"}) write_bytes(at(name), kTwo);
  ASSERT_EQ(::mkdir(at("F.DAT").c_str(), 0755), 0);
  std::vector<std::string> names = list_set_files(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".DAT", "A.DAT", "C.Dat", "b.dat"}));
}

TEST_F(ReaderFiles, ASetNameFindsItsFile) {
  for (const char* name : {"QUIZ.DAT", "lower.dat", "TWIN.DAT", "twin.dat", "PLAIN"}) write_bytes(at(name), kTwo);
  EXPECT_EQ(find_set_file("QUIZ.DAT"), "QUIZ.DAT");
  EXPECT_EQ(find_set_file("QUIZ"), "QUIZ.DAT");
  EXPECT_EQ(find_set_file("quiz"), "QUIZ.DAT");
  EXPECT_EQ(find_set_file("LOWER"), "lower.dat");
  EXPECT_EQ(find_set_file("PLAIN"), "PLAIN");
  EXPECT_EQ(find_set_file("twin.dat"), "twin.dat") << "the name as typed first";
  EXPECT_EQ(find_set_file("Twin"), "") << "two files in other cases: neither is guessed";
  EXPECT_EQ(find_set_file("NONE"), "");
  EXPECT_EQ(find_set_file(dir_ + "/quiz"), dir_ + "/QUIZ.DAT");
}

}  // namespace
}  // namespace torgen::test
