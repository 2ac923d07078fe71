// The real torgen storing questions where a record could be torn, glued or lost: a
// file size limit, a last line cut short by hand, several runs on one set at once, a
// FIFO in the set file's place, a break while another run holds the set, and a deep
// working directory. Every set file is read
// back with the quiz program's rules.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "e2e/e2e_support.h"
#include "qset/qset_reader.h"
#include "support/spawn.h"

namespace torgen::e2e {
namespace {

// The record torgen stores for the `i`th question of a run tagged `tag`.
SetRecord question_of(std::string_view tag, int i) {
  return {std::string(tag) + " QUESTION " + std::to_string(i), "", "", "A", "V"};
}

// Its bytes in the file.
std::string record_bytes(const SetRecord& r) {
  return "\"" + r[0] + "\",\"" + r[1] + "\",\"" + r[2] + "\",\"" + r[3] + "\",\"" + r[4] + "\"\r\n";
}

// The input of a scripted run: the set name, `count` questions confirmed one after
// the other, "N" to another set; it ends at the disk prompt, the normal end of a script.
std::string script(std::string_view set, std::string_view tag, int count) {
  std::string in = std::string(set) + "\r";
  for (int i = 0; i < count; ++i) {
    const SetRecord r = question_of(tag, i);
    for (const std::string& field : r) in += field + "\r";
    in += "Y\r";
    in += i + 1 < count ? "Y\r" : "N\r";
  }
  return in + "N\r";
}

// The last line of a run's output, without its CR LF.
std::string last_line(const std::string& out) {
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return "<no line end at the end>";
  const std::string body = out.substr(0, out.size() - 2);
  const auto start = body.rfind("\r\n");
  return start == std::string::npos ? body : body.substr(start + 2);
}

// The exit status of `pid`, or 128 + its signal.
int wait_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// --- A file size limit ------------------------------------------------------------

// The file size limit of the runs below, and the tag of their questions.
constexpr long long kSizeLimit = 1024;
constexpr std::string_view kSizeTag = "ABOUT THE FILE SIZE LIMIT";

// How many records of kSizeTag fit whole within the limit; the next one crosses it.
int whole_records_within_limit() {
  std::size_t size = 0;
  int count = 0;
  while (size + record_bytes(question_of(kSizeTag, count)).size() <= static_cast<std::size_t>(kSizeLimit)) {
    size += record_bytes(question_of(kSizeTag, count++)).size();
  }
  return count;
}

// Those records, as the file holds them.
std::string records_within_limit() {
  std::string bytes;
  for (int i = 0; i < whole_records_within_limit(); ++i) bytes += record_bytes(question_of(kSizeTag, i));
  return bytes;
}

class FileSizeLimit : public testing::TestWithParam<InputKind> {
 protected:
  TempDir dir_;
};

TEST_P(FileSizeLimit, IsDiskFullWithOnlyWholeRecordsLeft) {
  ChildSetup setup;
  setup.file_size_limit = kSizeLimit;
  const RedirectedRun run = run_redirected(dir_, script("LIMIT", kSizeTag, 40), GetParam(), {}, {}, setup);
  EXPECT_EQ(run.status, 1) << "an error report, not a signal";
  EXPECT_TRUE(is_report_line(last_line(run.out), "Disk full")) << last_line(run.out);
  const std::string bytes = read_file(dir_.file("LIMIT.DAT"));
  const SetReading reading = read_set_bytes(bytes);
  EXPECT_TRUE(reading.unreadable.empty()) << reading.unreadable.front();
  ASSERT_EQ(reading.records.size(), static_cast<std::size_t>(whole_records_within_limit()));
  EXPECT_EQ(bytes, records_within_limit());
}

INSTANTIATE_TEST_SUITE_P(Input, FileSizeLimit, testing::Values(InputKind::kFile, InputKind::kPipe),
                         [](const testing::TestParamInfo<InputKind>& p) {
                           return std::string(p.param == InputKind::kFile ? "FromFile" : "FromPipe");
                         });

class SetFileOnTerminal : public TorgenTest {
 protected:
  // Starts torgen in a pty with `options` (working directory and limits) and waits
  // for the naming prompt.
  void start_with(PtyOptions options) {
    session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
    wait_at(10, 10, text::kNamePrompt, 10, 50);
  }
};

TEST_F(SetFileOnTerminal, AFileSizeLimitIsDiskFullAndTheTerminalComesBack) {
  const std::string before = records_within_limit();
  write_file(dir_.file("LIMIT.DAT"), before);
  PtyOptions options;
  options.working_directory = dir_.path();
  options.file_size_limit = kSizeLimit;
  start_with(options);
  name_set("LIMIT");
  const SetRecord next = question_of(kSizeTag, whole_records_within_limit());
  enter_question(next[0], next[1], next[2], next[3], next[4]);
  answer_row23("Y");
  wait([](const VtermScreen& s) {
    for (int row = 1; row <= 23; ++row) {
      if (is_report_line(s.row_text(row), "Disk full") && shows_at(s, row + 2, 1, text::kKeyPrompt)) return true;
    }
    return false;
  }, "the Disk full report and the key prompt");
  EXPECT_EQ(press_until_exit(), 1);
  expect_terminal_as_found();
  EXPECT_EQ(read_file(dir_.file("LIMIT.DAT")), before) << "the earlier records intact, no torn record";
}

// --- A last line cut short ---------------------------------------------------------

struct CutCase {
  const char* name;
  std::string before;               // the file as left by hand
  std::vector<SetRecord> kept;     // the whole records in it
  std::vector<std::string> broken;  // its lines that never read as records
  std::size_t unchanged;            // how many of its bytes stay as they are
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const SetRecord kFirst = {"T0", "", "", "A", "V"};
const SetRecord kSecond = {"T1 LONGER TEXT", "LINE 2", "A, B", "B", "GEN 1:1"};
const std::string kFirstBytes = record_bytes(kFirst);
const std::string kSecondBytes = record_bytes(kSecond);
const std::string kSecondNoEnd = kSecondBytes.substr(0, kSecondBytes.size() - 2);

class CutLastLine : public testing::TestWithParam<CutCase> {
 protected:
  TempDir dir_;
};

TEST_P(CutLastLine, TheNextRecordStartsALineOfItsOwn) {
  const CutCase& c = GetParam();
  write_file(dir_.file("CUT.DAT"), c.before);
  const RedirectedRun run = run_redirected(dir_, script("CUT", "NEXT", 1), InputKind::kFile);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string bytes = read_file(dir_.file("CUT.DAT"));
  EXPECT_EQ(bytes.substr(0, c.unchanged), c.before.substr(0, c.unchanged)) << "nothing already there changes";
  const SetReading reading = read_set_bytes(bytes);
  std::vector<SetRecord> expected = c.kept;
  expected.push_back(question_of("NEXT", 0));
  EXPECT_EQ(reading.records, expected);
  EXPECT_EQ(reading.unreadable, c.broken);
  EXPECT_EQ(bytes.substr(bytes.size() - record_bytes(expected.back()).size()), record_bytes(expected.back()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CutLastLine,
    testing::Values(
        CutCase{"CutInTheMiddleOfARecord", kFirstBytes + kSecondBytes.substr(0, 12), {kFirst},
                {kSecondBytes.substr(0, 12)}, kFirstBytes.size() + 12},
        CutCase{"CutBeforeTheLineEnd", kFirstBytes + kSecondNoEnd, {kFirst, kSecond}, {}, kFirstBytes.size() + kSecondNoEnd.size()},
        CutCase{"CutBetweenCarriageReturnAndLineFeed", kFirstBytes + kSecondNoEnd + "\r", {kFirst},
                {kSecondNoEnd + "\r"}, kFirstBytes.size() + kSecondNoEnd.size() + 1},
        CutCase{"EndOfFileMarkAfterALineWithoutItsEnd", kFirstBytes + kSecondNoEnd + "\x1A", {kFirst, kSecond}, {},
                kFirstBytes.size() + kSecondNoEnd.size()},
        CutCase{"WholeLines", kFirstBytes + kSecondBytes, {kFirst, kSecond}, {}, kFirstBytes.size() + kSecondBytes.size()},
        CutCase{"Empty", "", {}, {}, 0}),
    [](const testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

// --- Several runs on one set at once ----------------------------------------------

constexpr int kConcurrentQuestions = 200;

class ConcurrentRuns : public testing::TestWithParam<int> {};

TEST_P(ConcurrentRuns, KeepEveryQuestionOnALineOfItsOwn) {
  const int runs = GetParam();
  TempDir sets;
  std::vector<std::unique_ptr<TempDir>> inputs;
  std::vector<pid_t> pids;
  for (int r = 0; r < runs; ++r) {
    inputs.push_back(std::make_unique<TempDir>());
    const std::string input = inputs.back()->file("input");
    write_file(input, script("SHARED", "RUN" + std::to_string(r), kConcurrentQuestions));
    pids.push_back(test::spawn_with_input(TORGEN_BINARY, input, sets.path()));
    ASSERT_GT(pids.back(), 0);
  }
  for (const pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);

  const SetReading reading = read_set_bytes(read_file(sets.file("SHARED.DAT")));
  EXPECT_TRUE(reading.unreadable.empty()) << reading.unreadable.size() << " torn or glued lines, the first: "
                                          << reading.unreadable.front();
  ASSERT_EQ(reading.records.size(), static_cast<std::size_t>(runs * kConcurrentQuestions));
  // Each run's questions are all there, once each, in the order it stored them.
  std::vector<int> next(static_cast<std::size_t>(runs), 0);
  for (const SetRecord& record : reading.records) {
    const std::string& text = record[0];
    ASSERT_EQ(text.rfind("RUN", 0), 0u) << text;
    const int r = std::stoi(text.substr(3));
    ASSERT_TRUE(r >= 0 && r < runs) << text;
    int& expected = next[static_cast<std::size_t>(r)];
    EXPECT_EQ(record, question_of("RUN" + std::to_string(r), expected));
    ++expected;
  }
  for (int r = 0; r < runs; ++r) EXPECT_EQ(next[static_cast<std::size_t>(r)], kConcurrentQuestions) << "run " << r;
}

INSTANTIATE_TEST_SUITE_P(OneSet, ConcurrentRuns, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "Runs"; });

// --- A break while another run holds the set's lock -----------------------------------

// The set file, locked as another torgen holds it while it stores a record, and a
// watch that sees torgen open it.
class HeldSet {
 public:
  explicit HeldSet(const std::string& path) : path_(path) {
    write_file(path, "");
    holder_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(flock(holder_, LOCK_EX), 0);
    watch_ = inotify_init1(IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch_, path.c_str(), IN_OPEN), 0);
  }
  ~HeldSet() {
    release();
    close(watch_);
  }
  // Waits until another process opens the file: torgen then waits for the lock.
  bool wait_for_open() {
    pollfd ready{watch_, POLLIN, 0};
    return poll(&ready, 1, 5000) == 1;
  }
  void release() {
    if (holder_ >= 0) close(holder_);
    holder_ = -1;
  }

 private:
  std::string path_;
  int holder_ = -1;
  int watch_ = -1;
};

const std::string kHeldQuestion = "CASE\rHELD QUESTION\r\r\rA\rV\rY\r";
const std::string kHeldRecord = "\"HELD QUESTION\",\"\",\"\",\"A\",\"V\"\r\n";

// The break comes while torgen waits for the lock; the holder lets go a little later.
// The question is stored all the same, and then the break ends the run.
TEST(BreakWhileTheSetIsHeld, RedirectedTheRecordIsStoredBeforeTheRunEnds) {
  TempDir dir;
  HeldSet held(dir.file("CASE.DAT"));
  write_file(dir.file("input"), kHeldQuestion + "N\rN\r");
  const pid_t pid = test::spawn_with_input(TORGEN_BINARY, dir.file("input"), dir.path());
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(held.wait_for_open()) << "torgen opens the set";
  kill(pid, SIGINT);
  std::this_thread::sleep_for(100ms);
  held.release();
  EXPECT_EQ(wait_status(pid), 130) << "the break ends the run";
  EXPECT_EQ(read_file(dir.file("CASE.DAT")), kHeldRecord);
}

TEST_F(SetFileOnTerminal, ABreakWhileTheSetIsHeldComesAfterTheRecordIsStored) {
  HeldSet held(dir_.file("CASE.DAT"));
  PtyOptions options;
  options.working_directory = dir_.path();
  start_with(options);
  type(kHeldQuestion);
  ASSERT_TRUE(held.wait_for_open()) << "torgen opens the set";
  type(key::kCtrlC);
  session().settle(100ms);
  held.release();
  wait([](const VtermScreen& s) { return s.text().find("*Break*") != std::string::npos; }, "*Break*");
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
  EXPECT_EQ(read_file(dir_.file("CASE.DAT")), kHeldRecord);
}

// --- A FIFO in the set file's place ---------------------------------------------------

TEST(SetFileFifo, WithoutAReaderIsDeviceUnavailable) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("PIPED.DAT").c_str(), 0644), 0);
  const RedirectedRun run = run_redirected(dir, script("PIPED", "ONE", 1), InputKind::kPipe);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(is_report_line(last_line(run.out), "Device unavailable")) << last_line(run.out);
  struct stat st {};
  ASSERT_EQ(stat(dir.file("PIPED.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The reader keeps the FIFO open the whole run and reads only once its buffer is
// nearly full, so torgen meets a full FIFO and has to wait for room.
TEST(SetFileFifo, WithAReaderEveryRecordArrives) {
  TempDir dir;
  const std::string fifo = dir.file("PIPED.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a reader that never sees an end
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  constexpr int kQuestions = 150;
  std::string expected;
  for (int i = 0; i < kQuestions; ++i) expected += record_bytes(question_of("FIFO", i));
  ASSERT_GT(expected.size(), static_cast<std::size_t>(capacity));

  std::string arrived;
  std::thread drain([&] {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    int pending = 0;
    while (std::chrono::steady_clock::now() < deadline && pending < capacity - 300) {
      ioctl(reader, FIONREAD, &pending);
      std::this_thread::sleep_for(5ms);
    }
    while (arrived.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{reader, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t got = read(reader, buffer, sizeof buffer);
      if (got > 0) arrived.append(buffer, static_cast<std::size_t>(got));
    }
  });
  const RedirectedRun run = run_redirected(dir, script("PIPED", "FIFO", kQuestions), InputKind::kFile);
  drain.join();
  close(reader);
  EXPECT_EQ(run.status, 0) << last_line(run.out);
  EXPECT_EQ(arrived, expected);
}

// A reader that takes nothing: torgen waits for room, and a break ends the wait and
// the run; nothing of the record went in.
TEST_F(SetFileOnTerminal, ABreakEndsTheWaitForAFullFifo) {
  const std::string fifo = dir_.file("PIPED.DAT");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  const std::string filler(static_cast<std::size_t>(capacity), 'F');
  ASSERT_EQ(write(reader, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  PtyOptions options;
  options.working_directory = dir_.path();
  start_with(options);
  name_set("PIPED");
  enter_question("WAITS", "", "", "", "");
  answer_row23("Y");
  session().settle(300ms);
  EXPECT_EQ(session().wait_exit(0ms), -1) << "torgen waits for room in the FIFO";
  type(key::kCtrlC);
  wait([](const VtermScreen& s) { return s.text().find("*Break*") != std::string::npos; }, "*Break*");
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
  std::string held(static_cast<std::size_t>(capacity) + 512, '\0');
  const ssize_t got = read(reader, held.data(), held.size());
  close(reader);
  ASSERT_GE(got, 0);
  held.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(held, filler) << "nothing of the record went in";
}

// --- A deep working directory ----------------------------------------------------------

// A chain of directories, each name 60 characters, more than 600 characters in all.
std::string make_deep_directory(const TempDir& dir) {
  std::string deep = dir.path();
  for (int level = 0; level < 10; ++level) {
    deep += "/" + std::string(59, static_cast<char>('a' + level)) + std::to_string(level);
    EXPECT_EQ(mkdir(deep.c_str(), 0755), 0) << deep;
  }
  return deep;
}

TEST(DeepWorkingDirectory, StoresAndHandsOffThroughRedirectedStreams) {
  TempDir dir;
  const std::string deep = make_deep_directory(dir);
  ASSERT_GT(deep.size(), 600u);
  TempDir quiz;
  write_stand_in_quiz_program(quiz, /*read_one_line=*/false);
  ASSERT_EQ(rename(quiz.file("NIVOR.EXE").c_str(), (deep + "/NIVOR.EXE").c_str()), 0);
  ChildSetup setup;
  setup.working_directory = deep;
  const RedirectedRun run = run_redirected(dir, script("DEEP", "DEEP", 2) + "K" + "REST", InputKind::kPipe, {}, {}, setup);
  EXPECT_EQ(run.status, 7) << "the quiz program's own status:\n" << run.out;
  EXPECT_EQ(run.out.find(text::kWrongDisk), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("NIVOR STARTED"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(deep + "/stdin.txt"), "REST");
  EXPECT_EQ(read_file(deep + "/DEEP.DAT"),
            record_bytes(question_of("DEEP", 0)) + record_bytes(question_of("DEEP", 1)));
}

TEST_F(SetFileOnTerminal, ADeepWorkingDirectoryStoresAndHandsOff) {
  const std::string deep = make_deep_directory(dir_);
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  ASSERT_EQ(rename(dir_.file("NIVOR.EXE").c_str(), (deep + "/NIVOR.EXE").c_str()), 0);
  PtyOptions options;
  options.working_directory = deep;
  start_with(options);
  name_set("DEEP");
  const SetRecord r = question_of("DEEP", 0);
  enter_question(r[0], r[1], r[2], r[3], r[4]);
  answer_row23("Y");
  finish_to_disk_prompt();
  type("K");
  wait([](const VtermScreen& s) { return s.text().find("NIVOR STARTED") != std::string::npos; },
       "the quiz program", 10s);
  type("\r");
  EXPECT_EQ(session().wait_exit(5s), 7);
  EXPECT_EQ(read_file(deep + "/DEEP.DAT"), record_bytes(r));
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

}  // namespace
}  // namespace torgen::e2e
