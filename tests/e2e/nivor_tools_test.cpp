// nivor without a screen: --check, --list, --csv and --json byte for byte, the
// command line's own options and errors, and a whole round scripted through
// redirected streams.
#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"
#include "support/spawn.h"

#include <sys/wait.h>
#include <thread>

namespace torgen::e2e {
namespace {

// A set with one of each kind of line: CR LF and LF records, code page 437 bytes, a
// glued line, a quote inside an item, 255-byte items, a torn line, a record ended by
// the end mark, and text after it that is never read.
const std::string k255(255, 'X');
const std::string kMixed =
    "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
    "\"Q2 \x82T\xE9\x01\",\"LINE\\2\",\"\",\"MOSES\",\"EX 2:10\"\n"
    "\"A\",\"B\",\"C\",\"D\",\"E\"\"A\",\"B\",\"C\",\"D\",\"E\"\r\n"
    "\"SAY \"HI\"\",\"\",\"\",\"A\",\"V\"\r\n"
    "\"" + k255 + "\",\"" + k255 + "\",\"" + k255 + "\",\"" + k255 + "\",\"" + k255 + "\"\r\n"
    "\"TORN\r\n"
    "\"A\",\"B\",\"C\",\"D\",\"E\"\x1A\x1A\x1A"
    "\"NOT\",\"READ\",\"\",\"\",\"\"\r\n";

// Runs nivor to its end in `dir`, with `input` as a file on standard input. By default that input
// is empty, so a run that asked for an answer would meet the end of input instead of waiting.
RedirectedRun nivor(const TempDir& dir, std::vector<std::string> args, std::string_view input = "") {
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  return run_redirected(dir, input, InputKind::kFile, std::move(args), {"TZ=UTC"}, setup);
}

class NivorTools : public testing::Test {
 protected:
  // MIXED.DAT is there before each test body runs, so a test that lets nivor look through the
  // whole directory has to expect it beside its own sets.
  void SetUp() override { write_file(dir_.file("MIXED.DAT"), kMixed); }
  TempDir dir_;
};

TEST_F(NivorTools, CheckReportsEachLineThatIsNotARecord) {
  const RedirectedRun run = nivor(dir_, {"--check", "MIXED"});
  EXPECT_EQ(run.out,
            "MIXED.DAT:3: not five quoted items\n"
            "MIXED.DAT:4: not five quoted items\n"
            "MIXED.DAT:5: line longer than 280 bytes\n"
            "MIXED.DAT:6: unclosed quote\n"
            "MIXED.DAT: 3 records read, 4 lines skipped\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(read_file(dir_.file("MIXED.DAT")), kMixed) << "read, never written";
}

// A large set, over many blocks: each line that is not a record is numbered through
// the whole file, also with 70,000 of them in a row.
TEST_F(NivorTools, CheckOfALargeSetNumbersEveryLineThroughTheFile) {
  for (const int run_of_faults : {0, 70000}) {
    std::string bytes;
    std::string expected;
    int line = 0;
    int skipped = 0;
    // The set grows to 6 MiB, and the expected report is built beside it, so both follow the same
    // line count.
    while (bytes.size() < (6u << 20)) {
      ++line;
      if (line % 1499 == 0) {
        bytes += "\"TORN " + std::to_string(line) + "\r\n";
        expected += "BIG.DAT:" + std::to_string(line) + ": unclosed quote\n";
        ++skipped;
      } else if (line % 2003 == 0 || (line > 1000 && line <= 1000 + run_of_faults)) {
        bytes += "\"A\",\"B\"\n";
        expected += "BIG.DAT:" + std::to_string(line) + ": not five quoted items\n";
        ++skipped;
      } else {
        // Odd lines end in CR LF and even ones in LF, so the numbering has to count both endings
        // as one line each.
        bytes += "\"QUESTION " + std::to_string(line) + "\",\"\",\"\",\"A\",\"V\"" + (line % 2 ? "\r\n" : "\n");
      }
    }
    write_file(dir_.file("BIG.DAT"), bytes);
    expected += "BIG.DAT: " + std::to_string(line - skipped) + " records read, " + std::to_string(skipped) +
                " lines skipped\n";
    const RedirectedRun run = nivor(dir_, {"--check", "BIG"});
    EXPECT_EQ(run.out, expected) << run_of_faults << " unreadable lines in a row";
    EXPECT_EQ(run.status, 1);
  }
}

// The expected order is by byte value, with capitals before small letters, so good.dat comes last.
// NOTES.TXT is passed over because it is not a .DAT file. The summary says "1 record" and "1 line"
// but "0 records" and "0 lines".
TEST_F(NivorTools, CheckWithoutNamesChecksEverySetHere) {
  write_file(dir_.file("good.dat"), two_questions());
  write_file(dir_.file("EMPTY.DAT"), "");
  write_file(dir_.file("ENDED.DAT"), "\"A\",\"\",\"\",\"\",\"\"\r\n\"B\",\"\x1A");
  write_file(dir_.file("NOTES.TXT"), "not a set");
  const RedirectedRun run = nivor(dir_, {"--check"});
  EXPECT_EQ(run.out,
            "EMPTY.DAT: 0 records read, 0 lines skipped\n"
            "ENDED.DAT:2: byte 26 inside the line\n"
            "ENDED.DAT: 1 record read, 1 line skipped\n"
            "MIXED.DAT:3: not five quoted items\n"
            "MIXED.DAT:4: not five quoted items\n"
            "MIXED.DAT:5: line longer than 280 bytes\n"
            "MIXED.DAT:6: unclosed quote\n"
            "MIXED.DAT: 3 records read, 4 lines skipped\n"
            "good.dat: 2 records read, 0 lines skipped\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(NivorTools, CheckOfGoodSetsIsStatusZeroAndMissingOnesStatusOne) {
  write_file(dir_.file("GOOD.DAT"), two_questions());
  RedirectedRun run = nivor(dir_, {"--check", "good"});
  EXPECT_EQ(run.out, "GOOD.DAT: 2 records read, 0 lines skipped\n");
  EXPECT_EQ(run.status, 0);
  // A missing set does not stop the others from being checked. Its message goes to standard error
  // under the name as typed, and it alone turns the status from 0 to 1.
  run = nivor(dir_, {"--check", "GOOD", "NOPE"});
  EXPECT_EQ(run.out, "GOOD.DAT: 2 records read, 0 lines skipped\n");
  EXPECT_EQ(run.err, "nivor: NOPE: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(NivorTools, ListPrintsTheQuestionsAsNumberedText) {
  const RedirectedRun run = nivor(dir_, {"--list", "MIXED.DAT"});
  EXPECT_EQ(run.out,
            "1. WHO BUILT THE ARK?\n"
            "   Choices: NOAH, MOSES OR ADAM\n"
            "   Answer: NOAH\n"
            "   Verse: GEN 6:14\n"
            "\n"
            "2. Q2 \xC3\xA9T\xCE\x98\xE2\x98\xBA\n"
            "   LINE\\2\n"
            "   Answer: MOSES\n"
            "   Verse: EX 2:10\n"
            "\n"
            "3. A\n"
            "   B\n"
            "   Choices: C\n"
            "   Answer: D\n"
            "   Verse: E\n");
  // Skipped lines are only noted on standard error here, which keeps the listing itself clear of
  // them, and the status stays 0 where --check gives 1.
  EXPECT_EQ(run.err, "nivor: MIXED.DAT: 4 lines skipped, not records (see nivor --check)\n");
  EXPECT_EQ(run.status, 0);
}

// Records go out with CR LF whatever ended them in the set: the second one ends in a bare LF
// there. Empty items are quoted too, and the backslash passes through unchanged.
TEST_F(NivorTools, CsvIsRfc4180InUtf8) {
  const RedirectedRun run = nivor(dir_, {"--csv", "mixed"});
  EXPECT_EQ(run.out,
            "question_line1,question_line2,choices,answer,verse\r\n"
            "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
            "\"Q2 \xC3\xA9T\xCE\x98\xE2\x98\xBA\",\"LINE\\2\",\"\",\"MOSES\",\"EX 2:10\"\r\n"
            "\"A\",\"B\",\"C\",\"D\",\"E\"\r\n");
  EXPECT_EQ(run.status, 0);
}

// The single backslash in LINE\2 has to be doubled in JSON. In the C++ literal below that takes
// four of them.
TEST_F(NivorTools, JsonIsUtf8WithItsEscapes) {
  const RedirectedRun run = nivor(dir_, {"--json", "MIXED"});
  EXPECT_EQ(run.out,
            "[\n"
            "  {\"question_line1\": \"WHO BUILT THE ARK?\", \"question_line2\": \"\", \"choices\": "
            "\"NOAH, MOSES OR ADAM\", \"answer\": \"NOAH\", \"verse\": \"GEN 6:14\"},\n"
            "  {\"question_line1\": \"Q2 \xC3\xA9T\xCE\x98\xE2\x98\xBA\", \"question_line2\": \"LINE\\\\2\", "
            "\"choices\": \"\", \"answer\": \"MOSES\", \"verse\": \"EX 2:10\"},\n"
            "  {\"question_line1\": \"A\", \"question_line2\": \"B\", \"choices\": \"C\", \"answer\": \"D\", "
            "\"verse\": \"E\"}\n"
            "]\n");
  EXPECT_EQ(run.status, 0);
}

// Code 0xE1, which torgen stores for a typed ß (or β), goes out as ß (U+00DF), the
// code page's standard mapping, in every form.
TEST_F(NivorTools, TheSharpSIsExportedAsItself) {
  // The literal is split after \xE1 because E is a hex digit: written together, the compiler would
  // read \xE1E as one escape too large for a char. The \x9F literals below are split for the same
  // reason.
  write_file(dir_.file("GERMAN.DAT"), "\"STRA\xE1" "E\",\"\",\"\",\"\xE1\",\"V\"\r\n");
  EXPECT_EQ(nivor(dir_, {"--csv", "GERMAN"}).out,
            "question_line1,question_line2,choices,answer,verse\r\n\"STRA\xC3\x9F" "E\",\"\",\"\",\"\xC3\x9F\",\"V\"\r\n");
  EXPECT_EQ(nivor(dir_, {"--json", "GERMAN"}).out,
            "[\n  {\"question_line1\": \"STRA\xC3\x9F" "E\", \"question_line2\": \"\", \"choices\": \"\", "
            "\"answer\": \"\xC3\x9F\", \"verse\": \"V\"}\n]\n");
  EXPECT_EQ(nivor(dir_, {"--list", "GERMAN"}).out, "1. STRA\xC3\x9F" "E\n   Answer: \xC3\x9F\n   Verse: V\n");
}

// An empty set is valid input. The list is empty, the CSV keeps its header row and the JSON is an
// empty array, so a program reading either form still gets a well-formed document.
TEST_F(NivorTools, AnEmptySetInEveryForm) {
  write_file(dir_.file("EMPTY.DAT"), "");
  EXPECT_EQ(nivor(dir_, {"--list", "EMPTY"}).out, "");
  EXPECT_EQ(nivor(dir_, {"--csv", "EMPTY"}).out, "question_line1,question_line2,choices,answer,verse\r\n");
  EXPECT_EQ(nivor(dir_, {"--json", "EMPTY"}).out, "[]\n");
  const RedirectedRun run = nivor(dir_, {"--check", "EMPTY"});
  EXPECT_EQ(run.out, "EMPTY.DAT: 0 records read, 0 lines skipped\n");
  EXPECT_EQ(run.status, 0);
}

// The command line as GNU tools have it: --help and --version on standard output
// with status 0, a wrong command line on standard error with status 2.
TEST_F(NivorTools, HelpVersionAndUsageErrors) {
  RedirectedRun run = nivor(dir_, {"--help"});
  // Only the start of the help text and one command within it are fixed, and only the start of the
  // version line, so other wording and the version number can change without touching this test.
  EXPECT_TRUE(run.out.starts_with("Usage: nivor [--shuffle] [--seed N] [SET]\n")) << run.out;
  EXPECT_NE(run.out.find("ln -s \"$(command -v nivor)\" NIVOR.EXE"), std::string::npos);
  EXPECT_EQ(run.status, 0);
  run = nivor(dir_, {"--version"});
  EXPECT_TRUE(run.out.starts_with("nivor (torgen) ")) << run.out;
  EXPECT_EQ(run.status, 0);
  // Each pair holds the arguments and the middle of the message; the loop adds the prefix and the
  // hint. Sets A and B do not exist, so these cases also show that the arguments are judged before
  // a set is opened. --list needs a name, unlike --check, which goes through the directory without
  // one.
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option '-x'"},
      {{"--list"}, "a set to read is required"},
      {{"--csv", "A", "B"}, "only one set can be read"},
      {{"--list", "--json", "MIXED"}, "option '--json' cannot go with another of --check, --list, --csv, --json"},
      {{"--seed"}, "option '--seed' requires an argument"},
      {{"--seed", "x1"}, "invalid seed 'x1'"},
      {{"A", "B"}, "only one set can be played"},
  };
  for (const auto& [args, message] : wrong) {
    run = nivor(dir_, args);
    EXPECT_EQ(run.err, "nivor: " + message + "\nTry 'nivor --help' for more information.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 2) << message;
  }
}

TEST_F(NivorTools, ASetThatCannotBeReadIsOneLineAndStatusOne) {
  // A directory with a set's name exists but cannot be read as one, which gives a different error
  // from a missing set.
  ASSERT_EQ(::mkdir(dir_.file("DIR.DAT").c_str(), 0755), 0);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"NOPE"}, "nivor: NOPE: no such question set\n"},
      {{"DIR"}, "nivor: DIR.DAT: Is a directory\n"},
      {{"--list", "NOPE"}, "nivor: NOPE: No such file or directory\n"},
      {{"--json", "DIR"}, "nivor: DIR.DAT: Is a directory\n"},
  };
  for (const auto& [args, message] : cases) {
    // An answer is waiting on standard input, yet nothing may appear on standard output: the set
    // has to fail before a first question is shown. The status is 1, as the command line itself is
    // correct, and not the 2 of a usage error.
    const RedirectedRun run = nivor(dir_, args, "x\r\n");
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// --- A round through redirected streams -----------------------------------------

constexpr std::string_view kRoundHead =
    "\r\nQUESTION 1 OF 2   SCORE 0 OF 0\r\n"
    "WHO BUILT THE ARK?\r\n"
    "MULTIPLE CHOICE: NOAH, MOSES OR ADAM\r\n"
    "YOUR ANSWER? ";

// These tests do not use the NivorTools fixture, so no MIXED.DAT is present. Each makes its own
// directory and holds just the sets it writes, which the chooser and the test without sets depend
// on.
class NivorScripted : public testing::TestWithParam<InputKind> {};

// Answers are echoed as typed but compared without regard to case or outer spaces, so " Noah " is
// right for NOAH. The CR LF after AARON must count as one line end: a second, empty line would
// reach the closing menu before the A does. The repeat round holds only the missed question and
// scores from 0 again, and its menu offers no A because nothing was missed.
TEST_P(NivorScripted, AWholeRoundLineByLine) {
  TempDir dir;
  write_file(dir.file("QUIZ.DAT"), two_questions());
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  // Answers ended by CR, CR LF and LF; the missed one again; then quit.
  const RedirectedRun run =
      run_redirected(dir, " Noah \rAARON\r\nA\nmoses\nQ\n", GetParam(), {"QUIZ"}, {}, setup);
  // The head is turned into a std::string first because a string_view cannot be joined to a
  // literal with +.
  EXPECT_EQ(run.out, std::string(kRoundHead) +
                         " Noah \r\n"
                         "RIGHT!   VERSE GEN 6:14\r\n"
                         "\r\nQUESTION 2 OF 2   SCORE 1 OF 1\r\n"
                         "WHO WAS FOUND IN A BASKET\r\n"
                         "ON THE RIVER?\r\n"
                         "YOUR ANSWER? AARON\r\n"
                         "NOT RIGHT. THE ANSWER IS MOSES   VERSE EX 2:10\r\n"
                         "\r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 2 RIGHT (50%)\r\n"
                         "MISSED: WHO WAS FOUND IN A BASKET\r\n"
                         "        ON THE RIVER?\r\n"
                         "        ANSWER: MOSES   VERSE: EX 2:10\r\n"
                         "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET   Q: QUIT? A\r\n"
                         "\r\nQUESTION 1 OF 1   SCORE 0 OF 0\r\n"
                         "WHO WAS FOUND IN A BASKET\r\n"
                         "ON THE RIVER?\r\n"
                         "YOUR ANSWER? moses\r\n"
                         "RIGHT!   VERSE EX 2:10\r\n"
                         "\r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 1 RIGHT (100%)\r\n"
                         "S: ANOTHER SET   Q: QUIT? Q\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// The input ends while question 2 waits for its answer. That question is not counted, so the score
// is 1 of 1 and not 1 of 2. No menu follows, and the status is that of a normal end.
TEST_P(NivorScripted, TheEndOfInputEndsTheRoundWithItsScore) {
  TempDir dir;
  write_file(dir.file("QUIZ.DAT"), two_questions());
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  const RedirectedRun run = run_redirected(dir, "noah\n", GetParam(), {"QUIZ"}, {}, setup);
  EXPECT_TRUE(run.out.starts_with(kRoundHead)) << run.out;
  EXPECT_TRUE(run.out.ends_with("YOUR ANSWER? \r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 1 RIGHT (100%)\r\n")) << run.out;
  EXPECT_EQ(run.status, 0);
}

// With no set named, the sets are listed newest first and a line names one; an
// empty line takes the newest. A shuffled round shows its seed.
TEST_P(NivorScripted, TheChooserTakesANameFromTheInput) {
  TempDir dir;
  write_file(dir.file("OLD.DAT"), two_questions());
  write_file(dir.file("new.dat"), three_questions());
  // The times are set by hand so that the order does not hang on how fast the files were written.
  // In UTC they are 2001-09-09 01:46:40 and 2008-01-10 21:20:00, the dates in the listing below,
  // which is why the run needs TZ=UTC.
  for (const auto& [name, seconds] : {std::pair{"OLD.DAT", 1000000000L}, std::pair{"new.dat", 1200000000L}}) {
    struct utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(dir.file(name).c_str(), &times), 0);
  }
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  // NONE matches no set and the prompt comes back; old then finds OLD.DAT despite its case. The
  // comparison stops before the first question's text, which would depend on the order the seed
  // gives. The input ends there, and the status is still 0.
  const RedirectedRun run = run_redirected(dir, "NONE\nold\n", GetParam(), {"--seed", "3"}, {"TZ=UTC"}, setup);
  EXPECT_TRUE(run.out.starts_with("QUESTION SETS:\r\n"
                                  "  new.dat       3 QUESTIONS       2008-01-10 21:20\r\n"
                                  "  OLD.DAT       2 QUESTIONS       2001-09-09 01:46\r\n"
                                  "SET? NONE\r\n"
                                  "NO SUCH SET: NONE\r\n"
                                  "SET? old\r\n"
                                  "\r\nQUESTION 1 OF 2   SCORE 0 OF 0   SEED 3\r\n"))
      << run.out;
  EXPECT_EQ(run.status, 0);
}

// The transcript is UTF-8 (É as U+00C9, not the byte 0x90), and answers are read as
// UTF-8 into code page 437 as the keyboard takes letters: noël is right for NOËL,
// which the set holds as NO\x89L, and for NOEL; ß for SS.
TEST_P(NivorScripted, TheTranscriptAndTheAnswersAreUtf8) {
  TempDir dir;
  write_file(dir.file("NOEL.DAT"), "\"\x90T\x90 OU NO\x89L?\",\"\",\"\",\"NO\x89L\",\"LUC 2\"\r\n"
                                    "\"AND?\",\"\",\"\",\"NOEL\",\"V\"\r\n"
                                    "\"GERMAN?\",\"\",\"\",\"STRASSE\",\"V\"\r\n");
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  // The first three lines answer the three questions in turn, and q answers the menu. All are
  // right, so that menu has no A.
  const RedirectedRun run =
      run_redirected(dir, "no\xC3\xABl\nNO\xC3\x8BL\nstra\xC3\x9F" "e\nq\n", GetParam(), {"NOEL"}, {}, setup);
  EXPECT_EQ(run.out,
            "\r\nQUESTION 1 OF 3   SCORE 0 OF 0\r\n"
            "\xC3\x89T\xC3\x89 OU NO\xC3\xABL?\r\n"
            "YOUR ANSWER? no\xC3\xABl\r\n"
            "RIGHT!   VERSE LUC 2\r\n"
            "\r\nQUESTION 2 OF 3   SCORE 1 OF 1\r\n"
            "AND?\r\n"
            "YOUR ANSWER? NOEL\r\n"  // Ë, which the code page lacks, as E
            "RIGHT!   VERSE V\r\n"
            "\r\nQUESTION 3 OF 3   SCORE 2 OF 2\r\n"
            "GERMAN?\r\n"
            "YOUR ANSWER? stra\xC3\x9F" "e\r\n"
            "RIGHT!   VERSE V\r\n"
            "\r\nEND OF THE ROUND: NOEL.DAT: 3 OF 3 RIGHT (100%)\r\n"
            "S: ANOTHER SET   Q: QUIT? q\r\n");
  EXPECT_EQ(run.status, 0);
}

TEST_P(NivorScripted, NoSetsHereIsStatusOne) {
  TempDir dir;
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  // The message comes on standard output as part of the transcript, unlike the error for a named
  // set that is missing, which goes to standard error.
  const RedirectedRun run = run_redirected(dir, "\n", GetParam(), {}, {}, setup);
  EXPECT_EQ(run.out, "NO QUESTION SETS (*.DAT) IN THIS DIRECTORY\r\n");
  EXPECT_EQ(run.status, 1);
}

// Runs each NivorScripted test twice, once per kind of input. A pipe cannot be rewound and may
// hand over its bytes in pieces, so passing with a file alone would not show that lines are put
// together properly.
INSTANTIATE_TEST_SUITE_P(Input, NivorScripted, testing::Values(InputKind::kFile, InputKind::kPipe));

// nivor reading while two torgens append to the same set: every reading sees whole
// records only, never fewer than the reading before, and in the end all of them.
TEST(NivorReading, WhileTwoTorgensAppend) {
  constexpr int kQuestions = 300;
  TempDir sets;
  // Held until the test ends, because the writers read their scripts from these directories while
  // the loop below runs.
  std::vector<std::unique_ptr<TempDir>> inputs;
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    inputs.push_back(std::make_unique<TempDir>());
    // The script names the set, then gives seven answers per question, each ended by CR and two of
    // them empty. The seventh is Y while more questions follow and N after the last, so both
    // writers put 300 questions into the same set.
    std::string script = "SHARED\r";
    for (int i = 0; i < kQuestions; ++i) {
      script += "W";
      script += std::to_string(w);
      script += " QUESTION ";
      script += std::to_string(i);
      script += "\r\r\rA\rV\rY\r";
      script += i + 1 < kQuestions ? "Y\r" : "N\r";
    }
    write_file(inputs.back()->file("input"), script + "N\r");
    writers.push_back(test::spawn_with_input(TORGEN_BINARY, inputs.back()->file("input"), sets.path()));
    ASSERT_GT(writers.back(), 0);
  }
  // The count of "SHARED.DAT: N records read, 0 lines skipped", or -1 for another line.
  const auto records_read = [](const std::string& out) -> long {
    constexpr std::string_view head = "SHARED.DAT: ";
    if (!out.starts_with(head)) return -1;
    std::size_t digits = head.size();
    while (digits < out.size() && out[digits] >= '0' && out[digits] <= '9') ++digits;
    const std::string rest = out.substr(digits);
    if (digits == head.size() || (rest != " records read, 0 lines skipped\n" && rest != " record read, 0 lines skipped\n")) {
      return -1;
    }
    return std::stol(out.substr(head.size(), digits - head.size()));
  };
  long previous = 0;
  int readings = 0;
  int running = 2;
  while (running > 0) {
    for (pid_t& pid : writers) {
      int status = 0;
      // WNOHANG makes waitpid return 0 at once while the writer still runs. A finished one is set
      // to -1 through the reference, so it is neither waited for nor counted down twice.
      if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_EQ(status, 0);
        pid = -1;
        --running;
      }
    }
    // Until the first record is written there may be no set, and --check would then print no
    // count, which records_read turns into -1 and a failed test.
    if (!file_exists(sets.file("SHARED.DAT"))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    const RedirectedRun run = nivor(sets, {"--check", "SHARED"});
    const long records = records_read(run.out);
    ASSERT_GE(records, 0) << run.out;
    // Records are only appended, so a lower count than last time would mean that a reading had
    // missed some.
    EXPECT_GE(records, previous);
    previous = records;
    ++readings;
  }
  // Both writers have ended by now, so this reading has to find all 2 * 300 = 600 records, none
  // lost or torn where the two appended at once.
  const RedirectedRun last = nivor(sets, {"--check", "SHARED"});
  EXPECT_EQ(last.out, "SHARED.DAT: " + std::to_string(2 * kQuestions) + " records read, 0 lines skipped\n");
  // At least two readings must have happened inside the loop, or the comparison between readings
  // would have shown nothing.
  EXPECT_GT(readings, 1);
}

}  // namespace
}  // namespace torgen::e2e
