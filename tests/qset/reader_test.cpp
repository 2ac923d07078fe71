// Reading set files back: a table of hand-made files read both from memory and from
// disk in blocks small enough to cut every line, a 100 MB file, the shared lock
// against a writer, and the files of a directory.
#include <sys/file.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qset/qset_reader.h"
#include "qset_test_support.h"

namespace torgen::test {
namespace {

using namespace std::chrono_literals;

// What a reading saw: each record and each skipped line, in order.
struct Seen final : SetVisitor {
  bool record(const RecordSeen& r) override {
    std::string text = std::to_string(r.line) + "@" + std::to_string(r.offset) + ":";
    for (std::size_t i = 0; i < 5; ++i) text += (i ? "|" : "") + std::string(r.items[i]);
    events.push_back(text);
    return true;
  }
  bool skipped(const LineSkipped& line) override {
    events.push_back(std::to_string(line.line) + " skipped: " + describe_fault(line.fault, line.item));
    return true;
  }
  std::vector<std::string> events;
};

// What a reading that counts the records saw: runs of records by their number and
// each skipped line with its number, offset and fault, in order. The runs are joined,
// since how a count is cut in runs is the reader's affair.
struct Counted final : SetVisitor {
  bool record(const RecordSeen&) override {
    add(1);
    return true;
  }
  bool skipped(const LineSkipped& line) override {
    events.push_back(std::to_string(line.line) + "@" + std::to_string(line.offset) +
                     " skipped: " + describe_fault(line.fault, line.item) + " [" + std::string(line.text) + "]");
    return true;
  }
  bool counts_records() const override { return true; }
  bool records_counted(std::uint64_t count) override {
    EXPECT_GT(count, 0u);
    add(count);
    return true;
  }
  void add(std::uint64_t count) {
    if (!events.empty() && events.back().starts_with("records ")) {
      count += std::stoull(events.back().substr(8));
      events.pop_back();
    }
    events.push_back("records " + std::to_string(count));
  }
  std::vector<std::string> events;
};

// The same in the terms of Counted, from a reading that sees every record.
struct CountedFromSeen final : SetVisitor {
  bool record(const RecordSeen&) override {
    counted.add(1);
    return true;
  }
  bool skipped(const LineSkipped& line) override { return counted.skipped(line); }
  Counted counted;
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
    {"CrLf", kArk + "\r\n" + kTwo + "\r\n", {"1@0:" + kArkSeen, "2@65:A|B|C|D|E"}},
    {"LoneLf", kArk + "\n" + kTwo + "\n", {"1@0:" + kArkSeen, "2@64:A|B|C|D|E"}},
    {"MixedLineEnds", kTwo + "\n" + kTwo + "\r\n" + kTwo, {"1@0:A|B|C|D|E", "2@20:A|B|C|D|E", "3@41:A|B|C|D|E"}},
    {"EndMarkAndPadding", kTwo + "\r\n" + std::string(90, '\x1A') + kArk + "\r\n", {"1@0:A|B|C|D|E"}},
    {"EndMarkRightAfterARecord", kTwo + "\x1A" + "junk", {"1@0:A|B|C|D|E"}},
    {"EndMarkInsideALine", kTwo + "\r\n\"AB\x1A" "CD\",\"\",\"\",\"\",\"\"\r\n" + kTwo + "\r\n",
     {"1@0:A|B|C|D|E", "2 skipped: byte 26 inside the line"}},
    {"TornLastLine", kTwo + "\r\n\"HALF A QUE", {"1@0:A|B|C|D|E", "2 skipped: unclosed quote"}},
    {"TornBetweenItems", kTwo + "\r\n\"A\",\"B\",", {"1@0:A|B|C|D|E", "2 skipped: not five quoted items"}},
    {"LastLineWithoutLineEnd", kTwo + "\r\n" + kTwo + "\r", {"1@0:A|B|C|D|E", "2@21:A|B|C|D|E"}},
    {"GluedLine", kTwo + kTwo + "\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2@40:A|B|C|D|E"}},
    {"QuoteInsideAnItem", "\"SAY \"HI\"\",\"\",\"\",\"A\",\"V\"\r\n", {"1 skipped: not five quoted items"}},
    {"FourItems", "\"A\",\"B\",\"C\",\"D\"\r\n", {"1 skipped: not five quoted items"}},
    {"SixItems", kTwo + ",\"F\"\r\n", {"1 skipped: not five quoted items"}},
    {"BlanksAroundItems", "\"A\", \"B\",\"C\",\"D\",\"E\"\r\n", {"1 skipped: not five quoted items"}},
    {"EmptyLine", "\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2@2:A|B|C|D|E"}},
    {"EmptyItems", "\"\",\"\",\"\",\"\",\"\"\r\n", {"1@0:||||"}},
    {"LongestItems",
     item_line(std::string(74, 'Q'), std::string(74, 'R'), std::string(74, 'C'), std::string(22, 'A'),
               std::string(22, 'V')) + "\r\n",
     {"1@0:" + std::string(74, 'Q') + "|" + std::string(74, 'R') + "|" + std::string(74, 'C') + "|" +
      std::string(22, 'A') + "|" + std::string(22, 'V')}},
    {"AnswerOneTooLong", item_line("Q", "", "", std::string(23, 'A'), "V") + "\r\n",
     {"1 skipped: item 4 longer than 22 bytes"}},
    {"QuestionOneTooLong", item_line(std::string(75, 'Q'), "", "", "A", "V") + "\n" + kTwo + "\n",
     {"1 skipped: item 1 longer than 74 bytes", "2@92:A|B|C|D|E"}},
    {"VerseOneTooLong", kTwo + "\n" + item_line("Q", "", "", "A", std::string(23, 'V')) + "\r\n",
     {"1@0:A|B|C|D|E", "2 skipped: item 5 longer than 22 bytes"}},
    {"TwoCarriageReturns", kTwo + "\r\r\n" + kTwo + "\r\n", {"1 skipped: not five quoted items", "2@22:A|B|C|D|E"}},
    {"CommaAfterTheLastItem", kTwo + ",\r\n", {"1 skipped: not five quoted items"}},
    {"OddQuotesThenRecords", "\"A\",\"B\",\"C\",\"D\",\"E\r\n" + kTwo + "\r\n",
     {"1 skipped: unclosed quote", "2@20:A|B|C|D|E"}},
    {"Items255Bytes", item_line(k255, k255, k255, k255, k255) + "\r\n" + kTwo + "\r\n",
     {"1 skipped: line longer than 280 bytes", "2@1291:A|B|C|D|E"}},
    {"Cp437Bytes", item_line("\x82\xE1\xFB\x01\x7F", "\x0D", "", "\xC9", "\xFF") + "\r\n",
     {"1@0:\x82\xE1\xFB\x01\x7F|\x0D||\xC9|\xFF"}},
};

class ReaderTable : public ScratchDir, public testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, InMemory) {
  Seen seen;
  read_set_text(GetParam().bytes, seen);
  EXPECT_EQ(seen.events, GetParam().seen);
}

// From disk in blocks of every size from the smallest on, so that block boundaries
// fall inside every line, item and line end; the same as in one piece.
TEST_P(ReaderTable, FromDiskInAnyBlockSize) {
  write_bytes(at("SET.DAT"), GetParam().bytes);
  SetFile file(at("SET.DAT"), "SET.DAT");
  for (std::size_t block = 1; block < 700; block += 37) {
    Seen seen;
    file.read(seen, 0, 1, block);
    EXPECT_EQ(seen.events, GetParam().seen) << "blocks of " << block;
  }
  Seen seen;
  file.read(seen);
  EXPECT_EQ(seen.events, GetParam().seen);
  // Counted only, the records are the same and so are the lines skipped.
  CountedFromSeen careful;
  read_set_text(GetParam().bytes, careful);
  for (std::size_t block = 1; block < 700; block += 37) {
    Counted counted;
    file.read(counted, 0, 1, block);
    EXPECT_EQ(counted.events, careful.counted.events) << "counted in blocks of " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReaderCase>& p) { return std::string(p.param.name); });

// Reading on from a record's offset sees what a reading from the start sees from there.
TEST(Reader, ReadsOnFromAnOffset) {
  const std::string bytes = kTwo + "\r\nBROKEN\r\n" + kArk + "\r\n";
  Seen seen;
  read_set_text(std::string_view(bytes).substr(29), seen, 29, 3);
  EXPECT_EQ(seen.events, std::vector<std::string>{"3@29:" + kArkSeen});
}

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
    file.read(seen);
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

// Whole files read in blocks take a fast path for record lines; on files of records
// with random damage (a byte changed, dropped or doubled, items grown past their
// limits, lines joined) it must see exactly what the careful reading of every line
// sees.
TEST_F(ReaderFiles, TheFastPathSeesWhatTheCarefulOneSees) {
  std::uint64_t state = 12345;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::size_t>((state >> 33) % bound);
  };
  const std::string specials = "\",\r\nX \x1A";
  for (int file = 0; file < 40; ++file) {
    std::string bytes;
    for (int line = 0; line < 300; ++line) {
      std::string record = item_line(std::string(next(80), 'Q'), std::string(next(76), 'R'), std::string(next(76), ','),
                                     std::string(next(24), 'A'), std::string(next(24), 'V'));
      const std::size_t damage = next(6);
      if (damage == 0) record[next(record.size())] = specials[next(specials.size() - (file % 2 == 0 ? 1 : 0))];
      if (damage == 1) record.erase(next(record.size()), 1);
      if (damage == 2) record.insert(next(record.size()), 1, specials[next(3)]);
      bytes += record + (next(5) == 0 ? "\n" : next(20) == 0 ? "" : "\r\n");
    }
    write_bytes(at("RANDOM.DAT"), bytes);
    Seen careful;
    read_set_text(bytes, careful);
    SetFile set(at("RANDOM.DAT"), "RANDOM.DAT");
    CountedFromSeen careful_count;
    read_set_text(bytes, careful_count);
    for (const std::size_t block : {std::size_t{300}, std::size_t{4096}, SetFile::kWholeSetBlock}) {
      Seen fast;
      set.read(fast, 0, 1, block);
      ASSERT_EQ(fast.events, careful.events) << "file " << file << ", blocks of " << block;
      Counted counting;
      set.read(counting, 0, 1, block);
      ASSERT_EQ(counting.events, careful_count.counted.events) << "counting file " << file << ", blocks of " << block;
    }
  }
}

// A large set is counted in parts at once, also ahead and with fewer threads than
// parts (none at all: the waiter reads them); the counts are those of one reading,
// also with broken lines everywhere and the text ending at a byte 26 in a later part.
TEST_F(ReaderFiles, CountingInPartsCountsAsOneReading) {
  std::string bytes;
  for (int i = 0; bytes.size() < (5u << 20); ++i) {
    bytes += i % 997 == 0 ? "\"BROKEN " + std::to_string(i) + "\r\n"
                          : item_line("QUESTION " + std::to_string(i), "", "", "A", "V") + (i % 3 == 0 ? "\n" : "\r\n");
  }
  struct Count final : SetVisitor {
    bool record(const RecordSeen&) override {
      ++records;
      return true;
    }
    bool skipped(const LineSkipped&) override {
      ++skipped_lines;
      return true;
    }
    std::uint64_t records = 0;
    std::uint64_t skipped_lines = 0;
  };
  const std::size_t line_start = bytes.find('\n', 3u << 20) + 1;
  const std::vector<std::pair<const char*, std::string>> files = {
      {"whole", bytes},
      {"an end mark at a line start", bytes.substr(0, line_start) + "\x1A" + bytes.substr(line_start)},
      {"an end mark inside a line", bytes.substr(0, line_start + 5) + "\x1A" + bytes.substr(line_start + 5)},
      {"an end mark in the first part", bytes.substr(0, 1000) + "\x1A" + bytes.substr(1000)},
  };
  for (const auto& [what, content] : files) {
    write_bytes(at("PARTS.DAT"), content);
    SetFile file(at("PARTS.DAT"), "PARTS.DAT");
    Count one;
    file.read(one);
    const SetCount parts = file.count();
    EXPECT_EQ(parts.records, one.records) << what;
    EXPECT_EQ(parts.skipped, one.skipped_lines) << what;
    EXPECT_GT(one.skipped_lines, 0u) << what;
    CountAhead ahead(file);
    const SetCount counted_ahead = ahead.result();
    EXPECT_EQ(counted_ahead.records, one.records) << what << ", counted ahead";
    EXPECT_EQ(counted_ahead.skipped, one.skipped_lines) << what << ", counted ahead";
    for (const std::size_t threads : {std::size_t{0}, std::size_t{2}, std::size_t{16}}) {
      std::vector<Count> counts(16);
      std::vector<SetVisitor*> visitors;
      for (Count& c : counts) visitors.push_back(&c);
      PartsReading reading(file, visitors, threads);
      const std::size_t holding = reading.wait();
      Count total;
      for (std::size_t k = 0; k < holding; ++k) {
        total.records += counts[k].records;
        total.skipped_lines += counts[k].skipped_lines;
      }
      EXPECT_EQ(total.records, one.records) << what << ", 16 parts, " << threads << " threads";
      EXPECT_EQ(total.skipped_lines, one.skipped_lines) << what << ", 16 parts, " << threads << " threads";
    }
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
  std::thread reader([&] {
    SetFile file(at("LOCK.DAT"), "LOCK.DAT");
    file.read(seen);
    done = true;
  });
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(done.load()) << "read while the writer held its lock";
  const std::string rest = "\",\"\",\"\",\"X\",\"Y\"\r\n";
  ASSERT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  ::flock(writer, LOCK_UN);
  ::close(writer);
  reader.join();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"1@0:A|B|C|D|E", "2@21:HALF|||X|Y"}));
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
    file.read(count);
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
