// torgen started with standard descriptors closed: a closed input is an input that
// has ended, a closed output drops what is written to it; never a hang, never a spin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Which of the descriptors 0, 1 and 2 are closed when torgen starts.
struct ClosedCase {
  const char* name;
  bool input;
  bool output;
  bool error;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

// One scripted set: a question stored, then the disk prompt, where the input ends.
constexpr std::string_view kScript = "CL\rQ\r\r\r\r\rY\rN\rN\r";

struct ClosedRun {
  bool ended = false;  // within the bound, by an exit of its own
  std::string out;
};

// Runs torgen in `dir` with the descriptors of `c` closed; the open ones are a pipe
// with kScript for input and one pipe for output and errors. Waits at most 10 s.
ClosedRun run_closed(const TempDir& dir, const ClosedCase& c) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  char* argv[] = {const_cast<char*>(TORGEN_BINARY), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(out_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    if (c.input) close(0);
    if (c.output) close(1);
    if (c.error) close(2);
    execv(argv[0], argv);
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] const ssize_t written = write(in_pipe[1], kScript.data(), kScript.size());
  close(in_pipe[1]);
  ClosedRun run;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  bool out_open = true;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.ended = WIFEXITED(status);
      break;
    }
    pollfd p{out_pipe[0], POLLIN, 0};
    if (!out_open || poll(&p, 1, 20) <= 0) {
      if (!out_open) usleep(20000);
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
    if (n > 0) {
      run.out.append(buffer, static_cast<std::size_t>(n));
    } else {
      out_open = false;
    }
  }
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  char buffer[4096];
  for (ssize_t n; (n = read(out_pipe[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  return run;
}

class ClosedStreams : public testing::TestWithParam<ClosedCase> {
 protected:
  TempDir dir_;
};

TEST_P(ClosedStreams, EndAsAnEndedInputAndADroppingOutput) {
  const ClosedCase& c = GetParam();
  const ClosedRun run = run_closed(dir_, c);
  ASSERT_TRUE(run.ended) << "torgen hung, spun or died; it wrote:\n" << run.out;
  const std::string record = read_file(dir_.file("CL.DAT"));
  if (c.input) {
    // The input has ended at the naming prompt.
    EXPECT_EQ(record, "");
    if (!c.output) {
      EXPECT_NE(run.out.find("Input past end of file"), std::string::npos) << run.out;
    }
  } else {
    EXPECT_EQ(record, "\"Q\",\"\",\"\",\"\",\"\"\r\n");
    if (!c.output) {
      EXPECT_NE(run.out.find(text::kDiskPrompt), std::string::npos) << run.out;
    }
  }
  if (c.output) {
    EXPECT_EQ(run.out, "") << "nothing reaches a closed output";
  }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStreams,
                         testing::Values(ClosedCase{"Input", true, false, false},
                                         ClosedCase{"Output", false, true, false},
                                         ClosedCase{"Error", false, false, true},
                                         ClosedCase{"InputAndOutput", true, true, false},
                                         ClosedCase{"OutputAndError", false, true, true},
                                         ClosedCase{"InputAndError", true, false, true},
                                         ClosedCase{"All", true, true, true}),
                         [](const testing::TestParamInfo<ClosedCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::e2e
