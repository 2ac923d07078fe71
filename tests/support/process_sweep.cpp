// The sweep of marked processes: /proc/PID/environ read for each process of this user.
#include "support/process_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace torgen::test {

namespace {

// The bytes of a file, "" when it cannot be read.
std::string read_whole(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return out;
}

// The processes of this user (of any user for root: a test may run a program as
// nobody), but this one, whose environment holds `entry`.
std::vector<pid_t> marked(const std::string& entry) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == getpid()) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || (geteuid() != 0 && info.st_uid != geteuid())) continue;
    const std::string environment = read_whole(dir + "/environ");
    // Entries end with a NUL each.
    std::size_t at = 0;
    while (at < environment.size()) {
      const std::size_t stop = environment.find('\0', at);
      const std::size_t size = (stop == std::string::npos ? environment.size() : stop) - at;
      if (environment.compare(at, size, entry) == 0) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
      at += size + 1;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

int end_processes_marked(const std::string& name, const std::string& value) {
  using namespace std::chrono_literals;
  const std::string entry = name + "=" + value;
  const std::vector<pid_t> first = marked(entry);
  for (const pid_t pid : first) kill(pid, SIGTERM);
  std::vector<pid_t> left = first;
  for (int i = 0; i < 100 && !left.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    left = marked(entry);
  }
  for (const pid_t pid : left) kill(pid, SIGKILL);
  return static_cast<int>(first.size());
}

}  // namespace torgen::test
