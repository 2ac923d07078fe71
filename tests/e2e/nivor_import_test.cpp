// nivor --import as an author uses it: a set exported with --csv, mended in a
// spreadsheet (which may save LF or CR LF, with or without a byte order mark) and
// imported into another set gives the same bytes; a file with a row the form would
// refuse writes nothing and says which row and why; --dry-run writes nothing.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// A set as torgen writes it: accents, commas and quotes-free texts, empty fields,
// glyphs of control codes (1, 21), the house (127), the no-break space (255), and
// texts at their limits (74 and 22).
const std::string kSet =
    "\"QUI A \x90" "CRIT L'\x82P\x8ATRE?\",\"\",\"PAUL, PIERRE OU JEAN\",\"PAUL\",\"H\x82" "B 1:1\"\r\n"
    "\"WHO BUILT THE ARK?\",\"SECOND LINE, WITH A COMMA\",\"\",\"NOAH\",\"\"\r\n"
    "\"\",\"ONLY THE SECOND LINE \x01 \x15 \x7F \xFF\",\"A,B,,C\",\"\",\"GEN 6:14\"\r\n"
    "\"" + std::string(74, 'X') + "\",\"" + std::string(74, 'Y') + "\",\"" + std::string(74, ',') + "\",\"" +
    std::string(22, 'A') + "\",\"" + std::string(22, '9') + "\"\r\n";

RedirectedRun nivor(const TempDir& dir, std::vector<std::string> args) {
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  return run_redirected(dir, "", InputKind::kFile, std::move(args), {}, setup);
}

// `text` with every CR LF made LF.
std::string with_lf(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

TEST(NivorImport, ExportedThenImportedIsTheSameSetByteForByte) {
  TempDir dir;
  write_file(dir.file("A.DAT"), kSet);
  const RedirectedRun exported = nivor(dir, {"--csv", "A"});
  ASSERT_EQ(exported.status, 0);
  const struct {
    const char* name;
    std::string csv;
  } forms[] = {
      {"CR LF as --csv writes it", exported.out},
      {"LF", with_lf(exported.out)},
      {"with a byte order mark", "\xEF\xBB\xBF" + exported.out},
      {"without the header", exported.out.substr(exported.out.find("\r\n") + 2)},
  };
  int n = 0;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string set = "B" + std::to_string(++n);
    write_file(dir.file(set + ".csv"), form.csv);
    const RedirectedRun run = nivor(dir, {"--import", set + ".csv", set});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, set + ".DAT: 4 questions appended from " + set + ".csv\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file(set + ".DAT")), kSet);
  }
}

// Appended after the records already there, as torgen appends one; the answer
// upper-cased as the form does.
TEST(NivorImport, AppendsToASetAndUpperCasesTheAnswer) {
  TempDir dir;
  write_file(dir.file("QUIZ.DAT"), "\"FIRST\",\"\",\"\",\"A\",\"V\"\r\n");
  write_file(dir.file("more.csv"), "second,,,\xC3\xa9t\xC3\xa9 noah,gen 1\n");
  const RedirectedRun run = nivor(dir, {"--import", "more.csv", "quiz"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "QUIZ.DAT: 1 question appended from more.csv\n");
  EXPECT_EQ(read_file(dir.file("QUIZ.DAT")),
            "\"FIRST\",\"\",\"\",\"A\",\"V\"\r\n\"second\",\"\",\"\",\"\x82T\x82 NOAH\",\"gen 1\"\r\n");
}

// One bad row and nothing is written; every bad row is named with its line; a
// quoted field with a line break and a quote inside is refused for both.
TEST(NivorImport, ARefusedRowWritesNothing) {
  TempDir dir;
  write_file(dir.file("QUIZ.DAT"), kSet);
  write_file(dir.file("mended.csv"),
             "question_line1,question_line2,choices,answer,verse\r\n"
             "GOOD ONE,,,A,V\r\n"
             "\"SAID \"\"HI\"\"\",\"ON TWO\r\nLINES\",,A,V\r\n"
             "ALSO GOOD,,,B,V\r\n"
             ",,,C,V\r\n");
  const RedirectedRun run = nivor(dir, {"--import", "mended.csv", "QUIZ"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "mended.csv:3: question_line1 holds a double quote, which a record cannot hold\n"
            "mended.csv:3: question_line2 holds a line break\n"
            "mended.csv:6: has no question: both question lines are empty\n"
            "nivor: mended.csv: 2 rows refused; nothing written to QUIZ.DAT\n");
  EXPECT_EQ(read_file(dir.file("QUIZ.DAT")), kSet);
}

TEST(NivorImport, DryRunAndAnEmptyFileWriteNothing) {
  TempDir dir;
  write_file(dir.file("a.csv"), "Q,,,A,V\n");
  RedirectedRun run = nivor(dir, {"--import", "--dry-run", "a.csv", "NEW"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "NEW.DAT: 1 question would be appended from a.csv\n");
  EXPECT_FALSE(file_exists(dir.file("NEW.DAT")));
  write_file(dir.file("empty.csv"), "");
  run = nivor(dir, {"--import", "empty.csv", "NEW"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "NEW.DAT: 0 questions appended from empty.csv\n");
  EXPECT_FALSE(file_exists(dir.file("NEW.DAT")));
  run = nivor(dir, {"--import", "missing.csv", "NEW"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nivor: missing.csv: No such file or directory\n");
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--import", "a.csv"}, "--import needs a CSV file and a set to append to"},
      {{"--dry-run", "A"}, "option '--dry-run' goes only with --import"},
  };
  for (const auto& [args, message] : wrong) {
    run = nivor(dir, args);
    EXPECT_EQ(run.err, "nivor: " + message + "\nTry 'nivor --help' for more information.\n");
    EXPECT_EQ(run.status, 2);
  }
}

// The records go in under the set file's exclusive lock, as torgen's do: an import
// waits for another holder and appends after it lets go.
TEST(NivorImport, WaitsForTheLockOfTheSet) {
  TempDir dir;
  write_file(dir.file("QUIZ.DAT"), "");
  write_file(dir.file("a.csv"), "Q,,,A,V\n");
  const int holder = open(dir.file("QUIZ.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(read_file(dir.file("QUIZ.DAT")), "") << "nothing written while the lock is held";
    const std::string_view held = "\"HELD\",\"\",\"\",\"\",\"\"\r\n";
    EXPECT_EQ(write(holder, held.data(), held.size()), static_cast<ssize_t>(held.size()));
    close(holder);
  });
  const RedirectedRun run = nivor(dir, {"--import", "a.csv", "QUIZ"});
  release.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir.file("QUIZ.DAT")), "\"HELD\",\"\",\"\",\"\",\"\"\r\n\"Q\",\"\",\"\",\"A\",\"V\"\r\n");
}

}  // namespace
}  // namespace torgen::e2e
