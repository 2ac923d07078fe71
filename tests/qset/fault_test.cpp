// Failures on real file systems: a missing directory, a directory in the file's place,
// a file the user may not write, a lock held by another process, a read-only mount,
// a full disk and a full inode table. Each checks the error number and that the
// records stored before are intact, byte for byte, with no torn record.
//
// Mounts happen inside `unshare --mount`, so they vanish with the child process; the
// appending runs there as the qset_append tool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "qset_test_support.h"

namespace torgen::test {
namespace {

const std::string kTool = std::string(TORGEN_TOOLS_DIR) + "/qset_append";

// A record line of exactly `size` bytes (at least 16).
std::string line_of(std::size_t size, char fill) {
  return format_record({std::string(size - 16, fill), "", "", "", ""});
}

// The qset_append command line that stores the given record in `file_name`.
std::string append_command(const std::string& file_name, const QuestionRecord& r) {
  std::string command = shell_quote(kTool) + " " + shell_quote(file_name);
  for (const std::string* field :
       {&r.question_line1, &r.question_line2, &r.choices, &r.answer, &r.verse}) {
    command += " ";
    command += shell_quote(*field);
  }
  return command;
}

class Faults : public ScratchDir {
 protected:
  // Skips the test when `unshare --mount` cannot run here.
  static bool can_unshare() {
    int status = -1;
    run_shell("unshare --mount true 2>/dev/null", &status);
    return status == 0;
  }
  // Q.DAT holding `bytes`, locked as another program holds it; the descriptor that
  // holds the lock, or -1.
  int locked_set_file(const std::string& bytes) {
    write_bytes(at("Q.DAT"), bytes);
    const int holder = ::open(at("Q.DAT").c_str(), O_RDONLY | O_CLOEXEC);
    if (holder >= 0 && ::flock(holder, LOCK_EX) != 0) {
      ::close(holder);
      return -1;
    }
    return holder;
  }
  // Runs `script` (sh) in a mount namespace of its own; its standard output.
  static std::string in_namespace(const std::string& script) {
    return run_shell("unshare --mount sh -c " + shell_quote(script) + " 2>&1");
  }
};

TEST_F(Faults, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(store("NOSUCH\\Q.DAT", ark_record()), 76);
  EXPECT_FALSE(exists(at("NOSUCH")));
  write_bytes(at("PLAIN"), "x");
  EXPECT_EQ(store("PLAIN\\Q.DAT", ark_record()), 76);  // a file where a directory should be
}

TEST_F(Faults, ADirectoryOfThatNameIsAccessError) {
  ASSERT_EQ(::mkdir(at("Q.DAT").c_str(), 0755), 0);
  EXPECT_EQ(store("Q.DAT", ark_record()), 75);
}

// A directory and a file the tool's user really may not write: as root, which may
// write every file, the tool runs as nobody in root's directory of 0755; as any other
// user, in its own directory of 0555.
TEST_F(Faults, AFileTheUserMayNotWriteIsAccessError) {
  std::string as_user;
  if (::geteuid() == 0) {
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    int status = -1;
    run_shell(as_user + "test -x " + shell_quote(kTool), &status);
    if (status != 0) {
      GTEST_SKIP() << "setpriv is missing or nobody cannot run " << kTool;
    }
  }
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  const std::string earlier = format_record(tagged_record("A"));
  write_bytes(at("Q.DAT"), earlier);
  ASSERT_EQ(::chmod(at("Q.DAT").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  }
  const std::string cd = "cd " + shell_quote(dir_) + " && ";
  EXPECT_EQ(run_shell(as_user + "sh -c " + shell_quote(cd + append_command("Q.DAT", ark_record()))),
            "75\n");
  EXPECT_EQ(read_bytes(at("Q.DAT")), earlier);

  // A new file in a directory the user may not write to.
  EXPECT_EQ(run_shell(as_user + "sh -c " + shell_quote(cd + append_command("NEW.DAT", ark_record()))),
            "75\n");
  EXPECT_FALSE(exists(at("NEW.DAT")));
}

TEST_F(Faults, ALockHeldByAnotherProcessIsPermissionDenied) {
  const std::string earlier = format_record(tagged_record("A"));
  const int holder = locked_set_file(earlier);
  ASSERT_GE(holder, 0);
  EXPECT_EQ(run_shell("cd " + shell_quote(dir_) + " && " + append_command("Q.DAT", ark_record())),
            "70\n");
  EXPECT_EQ(store("Q.DAT", ark_record()), 70);  // another open of the file is locked out too
  ::close(holder);
  EXPECT_EQ(read_bytes(at("Q.DAT")), earlier);
  EXPECT_EQ(store("Q.DAT", ark_record()), 0);  // free again
  EXPECT_EQ(read_bytes(at("Q.DAT")), earlier + format_record(ark_record()));
}

// Another torgen holds the lock only while it stores one record: the writer waits for
// it instead of giving up.
TEST_F(Faults, ALockHeldBrieflyIsWaitedFor) {
  const std::string earlier = format_record(tagged_record("A"));
  const int holder = locked_set_file(earlier);
  ASSERT_GE(holder, 0);
  FILE* tool = ::popen(("cd " + shell_quote(dir_) + " && " + append_command("Q.DAT", ark_record())).c_str(), "r");
  ASSERT_NE(tool, nullptr);
  // Released a little later, well within the wait's bound: the tool, started at once,
  // meets the lock held; it must store the record all the same.
  ::usleep(200 * 1000);
  ::close(holder);
  char out[16] = {};
  const std::size_t got = std::fread(out, 1, sizeof out - 1, tool);
  ::pclose(tool);
  EXPECT_EQ(std::string(out, got), "0\n");
  EXPECT_EQ(read_bytes(at("Q.DAT")), earlier + format_record(ark_record()));
}

TEST_F(Faults, AReadOnlyMountIsAWriteProtectedDisk) {
  if (!can_unshare()) {
    GTEST_SKIP() << "needs root: unshare --mount is not permitted here";
  }
  const std::string sets = at("sets");
  ASSERT_EQ(::mkdir(sets.c_str(), 0755), 0);
  const std::string earlier = format_record(tagged_record("A"));
  write_bytes(sets + "/Q.DAT", earlier);
  const std::string out = in_namespace(
      "mount --bind " + shell_quote(sets) + " " + shell_quote(sets) +
      " && mount -o remount,ro,bind " + shell_quote(sets) + " " + shell_quote(sets) +
      " && cd " + shell_quote(sets) + " && " + append_command("Q.DAT", ark_record()) + " && " +
      append_command("NEW.DAT", ark_record()));
  EXPECT_EQ(out, "70\n70\n");
  EXPECT_EQ(read_bytes(sets + "/Q.DAT"), earlier);
  EXPECT_FALSE(exists(sets + "/NEW.DAT"));
}

struct FullDiskCase {
  std::string name;
  std::string before;  // the file on the disk before the record
};

// A 64 KiB tmpfs is filled up; the record needs a new page. It can be written in
// part or not at all: either way the error is 61 and the file is as it was.
TEST_F(Faults, AFullDiskIsDiskFullAndLeavesNoTornRecord) {
  if (!can_unshare()) {
    GTEST_SKIP() << "needs root: unshare --mount is not permitted here";
  }
  std::string records;
  while (records.size() + 282 <= 4000) {
    records += line_of(282, static_cast<char>('A' + records.size() / 282));
  }
  const std::string page_full = records + line_of(4096 - records.size(), 'Z');
  const FullDiskCase cases[] = {
      {"record crosses into a new page", records},
      {"page already full", page_full},
      {"record over an end-of-file mark", records + "\x1A" + "tail"},
  };
  const std::string mnt = at("mnt");
  ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
  const QuestionRecord record{std::string(74, 'N'), std::string(74, 'E'), std::string(74, 'W'),
                              "ANSWER", "VERSE"};
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(at("before"), c.before);
    const std::string out = in_namespace(
        "mount -t tmpfs -o size=64k none " + shell_quote(mnt) + " && cp " +
        shell_quote(at("before")) + " " + shell_quote(mnt + "/Q.DAT") +
        " && { head -c 1048576 /dev/zero > " + shell_quote(mnt + "/FILL") +
        " 2>/dev/null; cd " + shell_quote(mnt) + " && " + append_command("Q.DAT", record) +
        " && cp Q.DAT " + shell_quote(at("after")) + "; }");
    EXPECT_EQ(out, "61\n");
    const std::string after = read_bytes(at("after"));
    EXPECT_EQ(after.size(), c.before.size());
    EXPECT_TRUE(after == c.before) << "the file's bytes changed";
  }
}

TEST_F(Faults, ADirectoryWithNoRoomForAnotherFileIsTooManyFiles) {
  if (!can_unshare()) {
    GTEST_SKIP() << "needs root: unshare --mount is not permitted here";
  }
  const std::string mnt = at("mnt");
  ASSERT_EQ(::mkdir(mnt.c_str(), 0755), 0);
  const std::string out = in_namespace(
      "mount -t tmpfs -o size=64k,nr_inodes=1 none " + shell_quote(mnt) + " && cd " +
      shell_quote(mnt) + " && " + append_command("Q.DAT", ark_record()) + " && ls -A");
  EXPECT_EQ(out, "67\n");
}

}  // namespace
}  // namespace torgen::test
