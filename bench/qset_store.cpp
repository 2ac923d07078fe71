// qset_store: what storing one question costs (open_for_append, write_record,
// close_file with its fsync), beside the least any durable append can cost here: a
// plain loop that opens, writes the same bytes, fsyncs and closes.
//
//   qset_store [ROUNDS] [DIR]...
//
// Runs in a scratch directory under each DIR (default: /work, the real disk, and
// /tmp), alternating the two ways so that both see the same disk. Prints the median
// and mean time per record of each and the ratio of the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "qset/qset_file.h"
#include "errors/error.h"

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds since `start`.
double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The middle value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The average.
double mean(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// One record the size of a typical question.
torgen::QuestionRecord sample_record() {
  return {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"};
}

// The record stored the way the flow stores it.
void store_with_writer(const torgen::QuestionRecord& record) {
  torgen::QsetWriter writer;
  writer.open_for_append("QUIZ.DAT");
  writer.write_record(record);
  writer.close_file();
}

// The same bytes with nothing but open, write, fsync, close.
void store_plain(const std::string& bytes) {
  const int fd = ::open("PLAIN.DAT", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0) {
    std::perror("plain store");
    std::exit(1);
  }
  ::close(fd);
}

// Both ways, `rounds` times each, in a scratch directory under `parent`.
void measure(const std::string& parent, int rounds) {
  std::string scratch = parent + "/qset-bench-XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr || ::chdir(scratch.c_str()) != 0) {
    std::perror(parent.c_str());
    return;
  }
  const torgen::QuestionRecord record = sample_record();
  const std::string bytes = torgen::format_record(record);
  std::vector<double> writer_us;
  std::vector<double> plain_us;
  try {
    for (int i = 0; i < 5; ++i) {  // warm-up: both files exist, caches are warm
      store_with_writer(record);
      store_plain(bytes);
    }
    for (int i = 0; i < rounds; ++i) {
      Clock::time_point start = Clock::now();
      store_with_writer(record);
      writer_us.push_back(micros_since(start));
      start = Clock::now();
      store_plain(bytes);
      plain_us.push_back(micros_since(start));
    }
  } catch (const torgen::RuntimeError& error) {
    std::fprintf(stderr, "%s: error %d\n", parent.c_str(), error.number);
  }
  ::unlink("QUIZ.DAT");
  ::unlink("PLAIN.DAT");
  if (::chdir("/") != 0 || ::rmdir(scratch.c_str()) != 0) {
    std::perror(scratch.c_str());
  }
  if (writer_us.empty()) {
    return;
  }
  std::printf("%s (%zu records of %zu bytes)\n", parent.c_str(), writer_us.size(), bytes.size());
  std::printf("  store one record   median %9.1f us   mean %9.1f us\n", median(writer_us),
              mean(writer_us));
  std::printf("  open/write/fsync   median %9.1f us   mean %9.1f us\n", median(plain_us),
              mean(plain_us));
  std::printf("  ratio of medians   %.2f\n", median(writer_us) / median(plain_us));
}

}  // namespace

// Measures in each directory named on the command line (default /work and /tmp).
int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  std::vector<std::string> dirs;
  for (int i = 2; i < argc; ++i) {
    dirs.emplace_back(argv[i]);
  }
  if (dirs.empty()) {
    dirs = {"/work", "/tmp"};
  }
  for (const std::string& dir : dirs) {
    measure(dir, rounds);
  }
  return 0;
}
