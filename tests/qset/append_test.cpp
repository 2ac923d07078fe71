// Appending records: the exact bytes of a record, the file that grows by one line per
// record, the end-of-file mark, names that differ only in case, devices (a terminal
// among them), and the calling rules of the writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <map>
#include <string>

#include "console/console.h"
#include "qset_test_support.h"
#include "screen/hook.h"
#include "screen/screen.h"
#include "screen/screen_state.h"
#include "support/fake_console.h"

namespace torgen::test {
namespace {

TEST(RecordFormat, TheWorkedExample) {
  const std::string expected =
      "\x22\x57\x48\x4F\x20\x42\x55\x49\x4C\x54\x20\x54\x48\x45\x20\x41\x52\x4B\x3F\x22"
      "\x2C\x22\x22\x2C\x22\x4E\x4F\x41\x48\x2C\x20\x4D\x4F\x53\x45\x53\x20\x4F\x52\x20"
      "\x41\x44\x41\x4D\x22\x2C\x22\x4E\x4F\x41\x48\x22\x2C\x22\x47\x45\x4E\x20\x36\x3A"
      "\x31\x34\x22\x0D\x0A";
  ASSERT_EQ(expected.size(), 65u);
  EXPECT_EQ(format_record(ark_record()), expected);
}

TEST(RecordFormat, TextsGoOutAsHeldWithoutEscaping) {
  EXPECT_EQ(format_record({"", "", "", "", ""}), "\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(format_record({"SAID \"GO\", AND", "\"", ",,", "A\"B", "\x01\xFF\r"}),
            "\"SAID \"GO\", AND\",\"\"\",\",,\",\"A\"B\",\"\x01\xFF\r\"\r\n");
  const std::string longest(74, 'Q');
  const std::string shortest(22, 'V');
  EXPECT_EQ(format_record({longest, longest, longest, shortest, shortest}).size(), 282u);
}

class Append : public ScratchDir {};

TEST_F(Append, EachRecordAddsOneLineInOrderAcrossWriters) {
  EXPECT_FALSE(exists(at("QUIZ.DAT")));
  ASSERT_EQ(store("QUIZ.DAT", tagged_record("A")), 0);
  ASSERT_EQ(store("QUIZ.DAT", tagged_record("B")), 0);
  {
    QsetWriter later;  // a later run
    later.open_for_append("QUIZ.DAT");
    later.write_record(ark_record());
    later.close_file();
  }
  EXPECT_EQ(read_bytes(at("QUIZ.DAT")),
            "\"A1\",\"A2\",\"A3\",\"A4\",\"A5\"\r\n"
            "\"B1\",\"B2\",\"B3\",\"B4\",\"B5\"\r\n" +
                format_record(ark_record()));
}

TEST_F(Append, LowerAndUpperCaseNamesWriteOneFile) {
  ASSERT_EQ(store("quiz.DAT", tagged_record("a")), 0);
  ASSERT_EQ(store("QUIZ.DAT", tagged_record("b")), 0);
  EXPECT_FALSE(exists(at("quiz.DAT")));
  EXPECT_EQ(read_bytes(at("QUIZ.DAT")),
            format_record(tagged_record("a")) + format_record(tagged_record("b")));
}

// A set copied in from a system whose names know no case: the one file that matches
// the name ignoring the case of a to z is appended to; the exact spelling wins; with
// no match, or two, a new file is created upper-cased.
TEST_F(Append, ANameThatDiffersOnlyInCaseIsTheSameSet) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;  // file name, contents
    std::string typed;
    std::map<std::string, std::string> after;
  };
  const std::string a = format_record(tagged_record("A"));
  const std::string b = format_record(tagged_record("B"));
  const std::string ark = format_record(ark_record());
  const Case cases[] = {
      {"only lower case", {{"quiz.dat", a}}, "QUIZ.DAT", {{"quiz.dat", a + ark}}},
      {"mixed case, typed lower", {{"Quiz.Dat", a}}, "quiz.dat", {{"Quiz.Dat", a + ark}}},
      {"both spellings", {{"quiz.dat", a}, {"QUIZ.DAT", b}}, "quiz.dat", {{"quiz.dat", a}, {"QUIZ.DAT", b + ark}}},
      {"two other spellings", {{"quiz.dat", a}, {"Quiz.dat", b}}, "QUIZ.DAT",
       {{"quiz.dat", a}, {"Quiz.dat", b}, {"QUIZ.DAT", ark}}},
      {"none", {{"quiz.txt", a}}, "quiz.dat", {{"quiz.txt", a}, {"QUIZ.DAT", ark}}},
      {"in a directory", {{"sets/quiz.dat", a}}, "sets\\quiz.dat", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_shell("rm -rf " + shell_quote(dir_) + "/*");
    for (const auto& [name, bytes] : c.before) {
      if (name.find('/') != std::string::npos) {
        ASSERT_EQ(::mkdir(at(name.substr(0, name.find('/'))).c_str(), 0755), 0);
      }
      write_bytes(at(name), bytes);
    }
    if (c.after.empty()) {
      // Directories keep the spelling typed, upper-cased: SETS is not sets.
      EXPECT_EQ(store(c.typed, ark_record()), 76);
      continue;
    }
    ASSERT_EQ(store(c.typed, ark_record()), 0);
    std::map<std::string, std::string> seen;
    for (const auto& [name, bytes] : c.after) seen[name] = read_bytes(at(name));
    EXPECT_EQ(seen, c.after);
    EXPECT_EQ(run_shell("ls " + shell_quote(dir_) + " | wc -l"), std::to_string(c.after.size()) + "\n");
  }
}

TEST_F(Append, NewFilesAreCreatedWithTheUsualPermissions) {
  const mode_t old = ::umask(022);
  ASSERT_EQ(store("Q.DAT", ark_record()), 0);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(at("Q.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct MarkCase {
  std::string name;
  std::string before;
  std::string after;  // with R for the record
};

// A last line without CR LF (cut short, or written by another program) is ended first,
// so the record stands on a line of its own; nothing already there changes.
TEST_F(Append, ALastLineWithoutLineEndIsEndedFirst) {
  const std::string r = format_record(ark_record());
  const MarkCase cases[] = {
      {"a whole record without its line end", "\"X\",\"\",\"\",\"\",\"\"", "\"X\",\"\",\"\",\"\",\"\"\r\n" + r},
      {"a record cut in the middle", "\"A\",\"\",\"\",\"\",\"\"\r\n\"T1 LON", "\"A\",\"\",\"\",\"\",\"\"\r\n\"T1 LON\r\n" + r},
      {"a carriage return alone", "\"X\"\r", "\"X\"\r\r\n" + r},
      {"one byte", "X", "X\r\n" + r},
      {"a line end alone", "\r\n", "\r\n" + r},
      {"empty", "", r},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(at("Q.DAT"), c.before);
    ASSERT_EQ(store("Q.DAT", ark_record()), 0);
    EXPECT_EQ(read_bytes(at("Q.DAT")), c.after);
  }
}

// An end-of-file mark among the last 128 bytes is written over; bytes after it that
// the record does not reach stay; an earlier mark is not looked for.
TEST_F(Append, TheEndOfFileMarkIsWrittenOver) {
  const std::string r = format_record(ark_record());  // 65 bytes
  const std::string line = "\"OLD\",\"\",\"\",\"\",\"\"\r\n";
  const std::string pad(127, 'p');
  const std::string cases_tail(100, '\x1A');
  const MarkCase cases[] = {
      {"mark at the end", line + "\x1A", line + r},
      {"mark alone", "\x1A", r},
      {"mark padding to the end", line + cases_tail, line + r + std::string(35, '\x1A')},
      {"first of two marks", line + "\x1A" + "AB\x1A", line + r},
      {"short tail after the mark", line + "\x1A" + "xyz", line + r},
      {"mark 128 bytes from the end", "L\x1A" + pad, "L\r\n" + r + pad.substr(66)},
      {"mark 128 bytes from the end after a whole line", line + "\x1A" + pad, line + r + pad.substr(64)},
      {"mark within a line", line + "TORN\x1A", line + "TORN\r\n" + r},
      {"mark 129 bytes from the end", "\x1A" + pad + "E", "\x1A" + pad + "E\r\n" + r},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(at("Q.DAT"), c.before);
    ASSERT_EQ(store("Q.DAT", ark_record()), 0);
    EXPECT_EQ(read_bytes(at("Q.DAT")), c.after);
  }
}

// A FIFO is a device: the record goes straight through, without any 0x1A.
TEST_F(Append, ADeviceGetsTheRecordRawWithoutEndOfFileMarks) {
  ASSERT_EQ(::mkfifo(at("F.DAT").c_str(), 0666), 0);
  const int reader = ::open(at("F.DAT").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const QuestionRecord record{"A\x1A" "B", "\x1A", "", "\x1A\x1AN", "V"};
  EXPECT_EQ(store("f.dat", record), 0);
  char bytes[512];
  const ssize_t n = ::read(reader, bytes, sizeof bytes);
  ::close(reader);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(n)),
            "\"AB\",\"\",\"\",\"N\",\"V\"\r\n");
}

// A terminal as the set file gets the record's bytes as they are, not CR CR LF nor
// tabs expanded, and keeps its own settings.
TEST_F(Append, ATerminalGetsTheRecordRawAndItsSettingsBack) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const int keeper = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);  // the terminal's own user
  ASSERT_GE(keeper, 0);
  termios found {};
  ASSERT_EQ(::tcgetattr(keeper, &found), 0);
  found.c_oflag |= OPOST | ONLCR | XTABS;  // output processing that would change the record
  ASSERT_EQ(::tcsetattr(keeper, TCSANOW, &found), 0);
  ASSERT_EQ(::symlink(slave.c_str(), at("TTY.DAT").c_str()), 0);

  const QuestionRecord record{"A\tB", "LINE\nFEED", "", "N", "V"};
  ASSERT_EQ(store("TTY.DAT", record), 0);
  std::string got(512, '\0');
  const ssize_t n = ::read(master, got.data(), got.size());
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, format_record(record));

  termios after {};
  ASSERT_EQ(::tcgetattr(keeper, &after), 0);
  EXPECT_EQ(after.c_iflag, found.c_iflag);
  EXPECT_EQ(after.c_oflag, found.c_oflag);
  EXPECT_EQ(after.c_cflag, found.c_cflag);
  EXPECT_EQ(after.c_lflag, found.c_lflag);
  ::close(keeper);
  ::close(master);
}

// A FIFO is written only while someone reads it: without a reader, or with one that
// has gone between the open and the write, the record is refused with 68, never
// swallowed, and the writer does not die of SIGPIPE.
TEST_F(Append, AFifoWithoutAReaderIsDeviceUnavailable) {
  ASSERT_EQ(::mkfifo(at("F.DAT").c_str(), 0666), 0);
  EXPECT_EQ(store("F.DAT", ark_record()), 68);
  struct stat st {};
  ASSERT_EQ(::stat(at("F.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Append, AFifoReaderThatHasGoneIsDeviceUnavailable) {
  ASSERT_EQ(::mkfifo(at("F.DAT").c_str(), 0666), 0);
  const int reader = ::open(at("F.DAT").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  QsetWriter writer;
  writer.open_for_append("F.DAT");
  ::close(reader);
  EXPECT_EQ(error_of([&] { writer.write_record(tagged_record("A")); }), 68);
  EXPECT_FALSE(writer.is_open());
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left behind";
}

TEST_F(Append, CallingRules) {
  QsetWriter writer;
  writer.close_file();  // nothing open: nothing happens
  EXPECT_FALSE(writer.is_open());
  EXPECT_EQ(error_of([&] { writer.write_record(ark_record()); }), 52);

  writer.open_for_append("Q.DAT");
  EXPECT_EQ(error_of([&] { writer.open_for_append("Q.DAT"); }), 55);
  EXPECT_EQ(error_of([&] { writer.open_for_append("OTHER.DAT"); }), 55);
  EXPECT_TRUE(writer.is_open());  // the file already open stays open
  writer.write_record(ark_record());
  writer.close_file();
  EXPECT_FALSE(writer.is_open());
  writer.close_file();
  EXPECT_EQ(read_bytes(at("Q.DAT")), format_record(ark_record()));
  EXPECT_FALSE(exists(at("OTHER.DAT")));
}

TEST_F(Append, AWriterGoneWithoutCloseStillWritesItsRecord) {
  {
    QsetWriter writer;
    writer.open_for_append("Q.DAT");
    writer.write_record(ark_record());
  }
  EXPECT_EQ(read_bytes(at("Q.DAT")), format_record(ark_record()));
}

// Starting a record takes pending special keys: a break is only noted.
TEST_F(Append, ABreakDuringWriteRecordIsOnlyNoted) {
  KeyWatcher watcher;
  FakeConsole console;
  ScreenState state;
  Screen screen(state, console);
  Hook hook(watcher, screen, console);
  watcher.request_break();
  QsetWriter writer(&hook);
  writer.open_for_append("Q.DAT");
  writer.write_record(ark_record());
  EXPECT_TRUE(hook.break_pending());
  writer.close_file();
  EXPECT_EQ(read_bytes(at("Q.DAT")), format_record(ark_record()));
}

}  // namespace
}  // namespace torgen::test
