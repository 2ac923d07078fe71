// The real torgen storing a question on a disk that fills up: the run ends with the
// "Disk full" report, and the set file holds exactly the records it held before.
//
// The disk is a 64 KiB tmpfs mounted inside `unshare --mount`, so it vanishes with
// the shell that runs torgen; the set file is copied out before it does.
#include <sys/wait.h>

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

TEST(DiskFull, StoringAQuestionEndsWithTheReportAndNoTornRecord) {
  if (run_shell("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "unshare --mount is not permitted here";
  TempDir dir;
  // 64 records of 64 bytes fill the set file's first page exactly, so the next record
  // needs a page of its own, which the full disk does not have.
  const std::string record = "\"" + std::string(48, 'Q') + "\",\"\",\"\",\"\",\"\"\r\n";
  std::string before;
  for (int i = 0; i < 64; ++i) before += record;
  ASSERT_EQ(before.size(), 4096u);
  write_file(dir.file("QUIZ.DAT"), before);
  write_file(dir.file("input"), "QUIZ\rWHO BUILT THE ARK?\r\r\rNOAH\rGEN 6:14\rY\r");

  const std::string disk = dir.file("disk");
  const std::string script =
      "mkdir " + sh_quote(disk) + " && unshare --mount sh -c " +
      sh_quote("mount -t tmpfs -o size=64k none " + sh_quote(disk) + " && cp " + sh_quote(dir.file("QUIZ.DAT")) + " " +
             sh_quote(disk) + " && (dd if=/dev/zero of=" + sh_quote(disk + "/fill") +
             " bs=4096 2>/dev/null; true) && cd " + sh_quote(disk) + " && " + sh_quote(TORGEN_BINARY) + " < " +
             sh_quote(dir.file("input")) + " > " + sh_quote(dir.file("out")) + " 2>&1; echo $? > " +
             sh_quote(dir.file("status")) + "; cp QUIZ.DAT " + sh_quote(dir.file("after.DAT")));
  ASSERT_EQ(run_shell(script), 0);

  EXPECT_EQ(read_file(dir.file("status")), "1\n") << "the run ends with the report";
  const std::string out = read_file(dir.file("out"));
  const auto last_line_start = out.rfind("\r\n", out.size() - 3);
  ASSERT_NE(last_line_start, std::string::npos) << out;
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  const std::string last_line = out.substr(last_line_start + 2, out.size() - last_line_start - 4);
  EXPECT_TRUE(is_report_line(last_line, "Disk full")) << "last line: " << last_line;
  EXPECT_EQ(out.find("Hit any key"), std::string::npos) << "no key prompt with redirected streams";
  EXPECT_EQ(read_file(dir.file("after.DAT")), before) << "the earlier records intact, no torn record";
}

}  // namespace
}  // namespace torgen::e2e
