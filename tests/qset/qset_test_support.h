// Helpers of the question set file tests: a scratch directory that is also the
// working directory, whole-file reads and writes, the error number an operation
// raises, and running the qset_append tool through a shell.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "qset/qset_file.h"
#include "errors/error.h"
#include "support/temp_dir.h"

namespace torgen::test {

// The record of the worked example: 65 bytes in the file.
inline QuestionRecord ark_record() {
  return {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"};
}

// A record whose five texts are `tag` followed by the field's number.
inline QuestionRecord tagged_record(const std::string& tag) {
  return {tag + "1", tag + "2", tag + "3", tag + "4", tag + "5"};
}

// The whole file; empty when it cannot be read.
inline std::string read_bytes(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return bytes;
  }
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// Replaces the file's contents with `bytes`.
inline void write_bytes(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The number `action` raises, or 0 when it returns.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error.number;
  }
  return 0;
}

// One record appended the way the flow stores it; the error number, or 0.
inline int store(std::string_view file_name, const QuestionRecord& record) {
  return error_of([&] {
    QsetWriter writer;
    writer.open_for_append(file_name);
    writer.write_record(record);
    writer.close_file();
  });
}

// Single quotes for a shell word.
inline std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string run_shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char chunk[256];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    out.append(chunk, n);
  }
  const int rc = ::pclose(pipe);
  if (status != nullptr) {
    *status = rc;
  }
  return out;
}

// A fresh directory under /tmp that is the working directory for the test; the
// previous working directory comes back afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    old_cwd_ = old;
    std::string templ = ::torgen::test::temp_template("qset");
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    (void)!::chdir(old_cwd_.c_str());
    run_shell("chmod -R u+rwx " + shell_quote(dir_) + " 2>/dev/null; rm -rf " +
              shell_quote(dir_));
  }
  // A path inside the scratch directory.
  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string old_cwd_;
};

}  // namespace torgen::test
