// The real torgen storing a question where the file system refuses it: on a disk that
// fills up (61 "Disk full"), on a read-only mount (70 "Permission denied") and in a
// directory the user may not write to (75 "Path/File access error"). The run ends
// with the report, the set file holds exactly the records it held before, and the
// question that could not be stored is given back on standard error, after the
// report, as the line it would have been: through redirected streams and on a
// terminal alike.
//
// A disk is a 64 KiB tmpfs, and a read-only mount a bind mount, made inside
// `unshare --mount`, so they vanish with the shell that runs torgen; the set file is
// copied out before they do.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Quotes `s` for sh.
std::string sh_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs `script` with sh; its exit status.
int run_shell(const std::string& script) {
  const int status = std::system(script.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool can_unshare() { return run_shell("unshare --mount true 2>/dev/null") == 0; }

// The question typed in every case, and its line in the set file.
const std::string kQuestionKeys = "QUIZ\rWHO BUILT THE ARK?\r\r\rNOAH\rGEN 6:14\rY\r";
const std::string kQuestionLine = "\"WHO BUILT THE ARK?\",\"\",\"\",\"NOAH\",\"GEN 6:14\"\r\n";
const std::string kGivenBack = "This question was not stored in QUIZ.DAT:\n" + kQuestionLine;

// 64 records of 64 bytes fill the set file's first page exactly, so the next record
// needs a page of its own, which the full disk does not have.
std::string one_full_page() {
  const std::string record = "\"" + std::string(48, 'Q') + "\",\"\",\"\",\"\",\"\"\r\n";
  std::string page;
  for (int i = 0; i < 64; ++i) page += record;
  return page;
}

enum class Refusal { kDiskFull, kReadOnlyMount, kNoWriteAccess };

struct RefusalCase {
  const char* name;
  Refusal refusal;
  const char* report;  // the error's text
};

[[maybe_unused]] void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"DiskFull", Refusal::kDiskFull, "Disk full"},
    {"ReadOnlyMount", Refusal::kReadOnlyMount, "Permission denied"},
    {"NoWriteAccess", Refusal::kNoWriteAccess, "Path/File access error"},
};

// Why a refusal cannot be made here.
constexpr const char* kCannotRefuse =
    "needs root: a full disk and a read-only mount are mounted in a namespace of the test's own (unshare "
    "--mount), and a file root may not write is made by running torgen as nobody";

// The sets directory `sets` of `dir` with QUIZ.DAT holding `before`, and the shell
// command that runs torgen in it under the refusal: `feed` before torgen (a pipe into
// it), `redirections` after it; then QUIZ.DAT is copied to after.DAT, and the command
// exits with torgen's status. "" when the refusal cannot be made here.
std::string refusing_command(const TempDir& dir, Refusal refusal, const std::string& before,
                             const std::string& feed = "", const std::string& redirections = "") {
  const std::string sets = dir.file("sets");
  EXPECT_EQ(mkdir(sets.c_str(), 0755), 0);
  write_file(sets + "/QUIZ.DAT", before);
  std::string as_user;
  if (refusal == Refusal::kNoWriteAccess) {
    // As root every directory is writable, so torgen runs as nobody there.
    chmod(dir.path().c_str(), 0755);
    chmod(sets.c_str(), 0555);
    chmod((sets + "/QUIZ.DAT").c_str(), 0444);
    if (geteuid() == 0) {
      as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
      if (run_shell(as_user + "test -x " + sh_quote(TORGEN_BINARY)) != 0) return "";
    }
  } else if (!can_unshare()) {
    return "";
  }
  const std::string run = "cd " + sh_quote(sets) + " && { " + feed + as_user + sh_quote(TORGEN_BINARY) + redirections +
                          "; s=$?; cp QUIZ.DAT " + sh_quote(dir.file("after.DAT")) + "; exit $s; }";
  switch (refusal) {
    case Refusal::kDiskFull:
      return "unshare --mount sh -c " +
             sh_quote("mount -t tmpfs -o size=64k none " + sh_quote(sets) + " && cp " + sh_quote(dir.file("QUIZ.DAT")) +
                      " " + sh_quote(sets) + " && (dd if=/dev/zero of=" + sh_quote(sets + "/fill") +
                      " bs=4096 2>/dev/null; true) && " + run);
    case Refusal::kReadOnlyMount:
      return "unshare --mount sh -c " +
             sh_quote("mount --bind " + sh_quote(sets) + " " + sh_quote(sets) + " && mount -o remount,ro,bind " +
                      sh_quote(sets) + " " + sh_quote(sets) + " && " + run);
    case Refusal::kNoWriteAccess:
      return run;
  }
  return "";
}

// What QUIZ.DAT holds before the run (for a full disk also outside it, to be copied
// onto the disk mounted over the sets directory).
std::string prepare_before(const TempDir& dir, Refusal refusal) {
  const std::string before = refusal == Refusal::kDiskFull ? one_full_page() : kQuestionLine;
  if (refusal == Refusal::kDiskFull) write_file(dir.file("QUIZ.DAT"), before);
  return before;
}

class RedirectedRefusal : public testing::TestWithParam<std::tuple<RefusalCase, InputKind>> {};

TEST_P(RedirectedRefusal, EndsWithTheReportAndGivesTheQuestionBackOnStandardError) {
  const auto& [c, kind] = GetParam();
  TempDir dir;
  const std::string before = prepare_before(dir, c.refusal);
  write_file(dir.file("input"), kQuestionKeys);
  const std::string input = sh_quote(dir.file("input"));
  const std::string output = " > " + sh_quote(dir.file("out")) + " 2> " + sh_quote(dir.file("err"));
  const std::string command = kind == InputKind::kFile
                                  ? refusing_command(dir, c.refusal, before, "", " < " + input + output)
                                  : refusing_command(dir, c.refusal, before, "cat " + input + " | ", output);
  if (command.empty()) GTEST_SKIP() << kCannotRefuse;
  EXPECT_EQ(run_shell(command), 1) << "the run ends with the report";

  const std::string out = read_file(dir.file("out"));
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  const auto last_line_start = out.rfind("\r\n", out.size() - 3);
  ASSERT_NE(last_line_start, std::string::npos) << out;
  const std::string last_line = out.substr(last_line_start + 2, out.size() - last_line_start - 4);
  EXPECT_TRUE(is_report_line(last_line, c.report)) << "last line: " << last_line;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos) << "no key prompt with redirected streams";
  EXPECT_EQ(out.find("not stored"), std::string::npos) << "the report itself is as ever";
  EXPECT_EQ(read_file(dir.file("err")), kGivenBack);
  EXPECT_EQ(read_file(dir.file("after.DAT")), before) << "the earlier records intact, no torn record";
}

INSTANTIATE_TEST_SUITE_P(Refusals, RedirectedRefusal,
                         testing::Combine(testing::ValuesIn(kRefusals), testing::Values(InputKind::kFile, InputKind::kPipe)),
                         [](const testing::TestParamInfo<std::tuple<RefusalCase, InputKind>>& p) {
                           return std::string(std::get<0>(p.param).name) +
                                  (std::get<1>(p.param) == InputKind::kFile ? "FromFile" : "FromPipe");
                         });

class TerminalRefusal : public TorgenTest, public testing::WithParamInterface<RefusalCase> {};

// On a terminal the report comes with the key prompt; after the key the terminal is
// given back, the report stands again on the normal screen, and the question below it.
TEST_P(TerminalRefusal, GivesTheQuestionBackBelowTheReportOnTheNormalScreen) {
  const RefusalCase& c = GetParam();
  const std::string before = prepare_before(dir_, c.refusal);
  const std::string command = refusing_command(dir_, c.refusal, before);
  if (command.empty()) GTEST_SKIP() << kCannotRefuse;
  PtyOptions options;
  options.args = {"-c", command};
  options.working_directory = dir_.path();
  session_ = std::make_unique<PtySession>("/bin/sh", options);
  wait_at(10, 10, text::kNamePrompt, 10, 50);
  type(kQuestionKeys);
  wait([](const VtermScreen& s) { return s.text().find(text::kKeyPrompt) != std::string::npos; }, "the key prompt");
  EXPECT_EQ(press_until_exit(), 1);
  expect_terminal_as_found();
  const std::vector<std::string> rows = screen_rows(screen());
  int report_row = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (is_report_line(rows[i], c.report)) report_row = static_cast<int>(i);
  }
  ASSERT_GE(report_row, 0) << screen().text();
  ASSERT_LT(report_row + 2, static_cast<int>(rows.size()));
  EXPECT_EQ(rows[static_cast<std::size_t>(report_row + 1)], "This question was not stored in QUIZ.DAT:") << screen().text();
  EXPECT_EQ(rows[static_cast<std::size_t>(report_row + 2)], kQuestionLine.substr(0, kQuestionLine.size() - 2))
      << screen().text();
  EXPECT_EQ(read_file(dir_.file("after.DAT")), before) << "the earlier records intact, no torn record";
}

INSTANTIATE_TEST_SUITE_P(Refusals, TerminalRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::e2e
