// The real torgen scripted through redirected standard input (a file or a pipe) with
// its standard output in a pipe: plain text out, the set written, and what is left
// of the input handed to the quiz program.
#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// The replies of one scripted set: a name, one question, "Y" to confirm, "N" to
// another question and to another set.
const std::string kOneSet =
    "SCRIPT\r"
    "WHO BUILT THE ARK?\r"
    "\r"
    "NOAH, MOSES OR ADAM\r"
    "noah\r"
    "GEN 6:14\r"
    "Y\r"
    "N\r"
    "N\r";
const char* const kArkRecord = "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n";

// Whether the output is plain text with CR LF line ends: no escape sequence, no line
// feed without its carriage return.
void expect_plain(const std::string& out) {
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape sequence in the output";
  for (std::size_t i = out.find('\n'); i != std::string::npos; i = out.find('\n', i + 1)) {
    ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "a bare line feed at byte " << i << " of:\n" << out;
  }
}

// Counts the times `needle` stands in `haystack`.
int occurrences(const std::string& haystack, std::string_view needle) {
  int count = 0;
  for (auto i = haystack.find(needle); i != std::string::npos; i = haystack.find(needle, i + 1)) ++count;
  return count;
}

class Redirected : public testing::TestWithParam<InputKind> {
 protected:
  TempDir dir_;
};

TEST_P(Redirected, ScriptedSetIsWrittenAndTheRestOfTheInputGoesToTheQuizProgram) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/false);
  const std::string rest = "REST OF THE INPUT\r\nFOR THE QUIZ\n";
  RedirectedRun run = run_redirected(dir_, kOneSet + "K" + rest, GetParam(), {"/s", "x y"}, {"NIVOR_MARK=piped"});
  EXPECT_EQ(run.status, 7) << run.out << run.err;
  EXPECT_EQ(read_file(dir_.file("SCRIPT.DAT")), kArkRecord);
  EXPECT_EQ(read_file(dir_.file("stdin.txt")), rest);
  EXPECT_EQ(read_file(dir_.file("args.txt")), "/s\nx y\n");
  EXPECT_EQ(read_file(dir_.file("env.txt")), "piped");

  const auto handed_over = run.out.find("NIVOR STARTED\n");
  ASSERT_NE(handed_over, std::string::npos) << run.out;
  EXPECT_EQ(handed_over + 14, run.out.size());
  const std::string own = run.out.substr(0, handed_over);
  expect_plain(own);
  // Every prompt in order, the disk prompt's lines each ended.
  std::size_t at = 0;
  for (std::string_view expected : {text::kNamePrompt, text::kConfirm, text::kAnotherQuestion, text::kAnotherSet}) {
    at = own.find(expected, at);
    ASSERT_NE(at, std::string::npos) << "\"" << expected << "\" missing from:\n" << own;
  }
  EXPECT_NE(own.find(std::string(text::kDiskPrompt) + "\r\n", at), std::string::npos) << own;
  EXPECT_NE(own.find(std::string(text::kDiskHint) + "\r\n", at), std::string::npos) << own;
  EXPECT_EQ(own.find(text::kKeyPrompt), std::string::npos);
  EXPECT_EQ(run.err, "");
}

TEST_P(Redirected, WithoutTheQuizProgramTheWrongDiskMessageComesAndTheEndOfInputEndsTheRun) {
  // A key for the disk prompt, a key for the wrong-disk message, then the input ends:
  // the quiz program never started, which the status tells.
  RedirectedRun run = run_redirected(dir_, kOneSet + "KK", GetParam());
  EXPECT_EQ(run.status, 1);
  expect_plain(run.out);
  EXPECT_EQ(occurrences(run.out, text::kDiskPrompt), 2) << run.out;
  EXPECT_EQ(occurrences(run.out, text::kWrongDisk), 1) << run.out;
  EXPECT_EQ(run.out.find(text::kKeyPrompt), std::string::npos);
  EXPECT_EQ(read_file(dir_.file("SCRIPT.DAT")), kArkRecord);
}

TEST_P(Redirected, InputEndingInLineEntryEndsWithTheReportAndNoKeyPrompt) {
  RedirectedRun run = run_redirected(dir_, "HALF\rA QUESTION LINE WITHOUT ITS END", GetParam());
  EXPECT_EQ(run.status, 1);
  expect_plain(run.out);
  // The report stands last, on a line of its own.
  ASSERT_GE(run.out.size(), 4u);
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "\r\n");
  const std::string body = run.out.substr(0, run.out.size() - 2);
  const auto line_start = body.rfind("\r\n");
  ASSERT_NE(line_start, std::string::npos) << run.out;
  EXPECT_TRUE(is_report_line(std::string_view(body).substr(line_start + 2), "Input past end of file")) << run.out;
  EXPECT_EQ(run.out.find(text::kKeyPrompt), std::string::npos);
  EXPECT_TRUE(list_dir(dir_.path()) == std::vector<std::string>{} ||
              list_dir(dir_.path()) == std::vector<std::string>{"input.bin"});
}

// The same script as a DOS text file (CR LF), a Linux one (LF), a CR-only one and a
// mix of all three: the same records, byte for byte, and the same dialogue. (In the mix
// a lone CR is never followed by an empty LF line: CR LF is one line end.)
TEST_P(Redirected, ScriptsWithAnyLineEndsStoreTheSameRecords) {
  const std::vector<std::string> lines = {"SCRIPT", "WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "noah",
                                          "GEN 6:14", "Y", "Y", "SECOND QUESTION", "WITH TWO LINES", "", "b",
                                          "", "Y", "N", "N"};
  const std::string records = std::string(kArkRecord) + "\"SECOND QUESTION\",\"WITH TWO LINES\",\"\",\"B\",\"\"\r\n";
  const std::vector<std::pair<const char*, std::vector<std::string>>> endings = {
      {"CR LF", {"\r\n"}}, {"LF", {"\n"}}, {"CR", {"\r"}}, {"mixed", {"\n", "\r", "\r\n"}}};
  std::string first_out;
  for (const auto& [name, ends] : endings) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string script;
    for (std::size_t i = 0; i < lines.size(); ++i) script += lines[i] + ends[i % ends.size()];
    const RedirectedRun run = run_redirected(dir, script, GetParam());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(read_file(dir.file("SCRIPT.DAT")), records);
    EXPECT_EQ(run.out.find("Redo from start"), std::string::npos) << run.out;
    if (first_out.empty()) first_out = run.out;
    EXPECT_EQ(run.out, first_out) << "the same dialogue";
  }
}

// A set copied in as quiz.dat is appended to, not split into a second QUIZ.DAT.
TEST_P(Redirected, ASetFileInLowerCaseIsAppendedTo) {
  write_file(dir_.file("script.dat"), kArkRecord);
  const RedirectedRun run = run_redirected(dir_, kOneSet, GetParam());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(read_file(dir_.file("script.dat")), std::string(kArkRecord) + kArkRecord);
  EXPECT_FALSE(file_exists(dir_.file("SCRIPT.DAT")));
}

// A script longer than the blocks a file is read in, and a rest longer than one too:
// the quiz program reads exactly what torgen did not use, from the byte after the
// start key on.
TEST_P(Redirected, ALongScriptLeavesExactlyItsRestToTheQuizProgram) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/false);
  std::string script = "LONG\r";
  std::string records;
  for (int i = 0; i < 600; ++i) {
    const std::string verse = "GEN " + std::to_string(i) + ":1";
    script += "WHO BUILT THE ARK?\r\rNOAH, MOSES OR ADAM\rnoah\r" + verse + "\rY\r";
    script += i + 1 < 600 ? "Y\r" : "N\r";
    records += "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"" + verse + "\"\r\n";
  }
  script += "N\r";
  std::string rest;
  for (int i = 0; i < 3000; ++i) rest += "LINE " + std::to_string(i) + " FOR THE QUIZ\n";
  ASSERT_GT(script.size(), 32'000u);
  const RedirectedRun run = run_redirected(dir_, script + "K" + rest, GetParam());
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_EQ(read_file(dir_.file("LONG.DAT")), records);
  EXPECT_EQ(read_file(dir_.file("stdin.txt")), rest);
}

// A run that ends before its input does (an error here) leaves the rest of the input
// to whoever reads it next.
TEST_P(Redirected, ARunEndedByAnErrorLeavesTheRestOfTheInput) {
  write_file(dir_.file("then_cat.sh"), "#!/bin/sh\n\"$TORGEN\"\nstatus=$?\ncat > after.txt\nexit $status\n", 0755);
  const std::string rest = "THE REST\r\nOF THE INPUT\n";
  ChildSetup setup;
  setup.program = dir_.file("then_cat.sh");
  const RedirectedRun run = run_redirected(dir_, "A*B\rQ\r\r\r\r\rY\r" + rest, GetParam(), {},
                                           {std::string("TORGEN=") + TORGEN_BINARY}, setup);
  EXPECT_NE(run.out.find("Bad file name"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(dir_.file("after.txt")), rest);
}

INSTANTIATE_TEST_SUITE_P(Input, Redirected, testing::Values(InputKind::kFile, InputKind::kPipe),
                         [](const testing::TestParamInfo<InputKind>& p) {
                           return p.param == InputKind::kFile ? std::string("FromFile") : std::string("FromPipe");
                         });

}  // namespace
}  // namespace torgen::e2e
