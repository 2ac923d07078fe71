// The line that tells why the quiz program did not start. The wrong-disk message is
// the same for every failure; this line, written after the terminal is given back,
// says which it was and how to mend it:
//
//   torgen: NIVOR.EXE is missing here; to start nivor: ln -s /usr/bin/nivor NIVOR.EXE
//
// The file is looked at as the hand-off looks at it (completed name, spelling found
// on disk, the checks of its first phase), and nivor is looked for beside torgen's
// own executable, then on PATH, so the link works before PATH has the install's bin.
#include "supervision/failed_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "errors/error.h"
#include "supervision/handoff.h"

namespace torgen {

namespace {

// What was wrong with the program file when a start failed.
enum class StartFault {
  kMissing,        // nothing of that name in the directory (or a link to nothing)
  kNotExecutable,  // a file without execute permission for this user
  kNotAProgram,    // a directory, FIFO or device, or a file too short to be a program
  kOther,          // none of these: the numbered error says what
};

// The program file as one lstat and one stat found it.
struct FileSeen {
  StartFault fault = StartFault::kOther;
  bool exists = false;     // a name in the directory, a link to nothing among them
  bool directory = false;  // it is (or links to) a directory
};

constexpr std::string_view kPlaceholder = "/path/to/nivor";

// Whether `path` is a regular file this user may execute.
bool is_program(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The directory of this process's own executable, or empty.
std::string own_directory() {
  char buffer[PATH_MAX];
  const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (got <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(got));
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// `path` as one shell word: as it is when it has only safe characters, else in
// single quotes; empty when it holds a byte that is not printable ASCII.
std::string shell_word(const std::string& path) {
  bool plain = true;
  for (const char c : path) {
    if (c < 0x20 || c > 0x7E) return {};
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("/._+-,:=@%").find(c) != std::string_view::npos;
    if (!safe) plain = false;
  }
  if (plain) return path;
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The last component of a path.
std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What is wrong with the program file at `path`, as the hand-off's first phase sees it.
FileSeen look_at_program_file(const std::string& path) {
  FileSeen seen;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    seen.fault = errno == ENOENT || errno == ENOTDIR ? StartFault::kMissing : StartFault::kOther;
    return seen;
  }
  seen.exists = true;
  if (::stat(path.c_str(), &info) != 0) {
    seen.fault = errno == ENOENT ? StartFault::kMissing : StartFault::kOther;
    return seen;
  }
  seen.directory = S_ISDIR(info.st_mode);
  if (!S_ISREG(info.st_mode)) {
    seen.fault = StartFault::kNotAProgram;
  } else if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    seen.fault = StartFault::kNotExecutable;
  } else if (info.st_size < static_cast<off_t>(kProgramHeaderBytes)) {
    seen.fault = StartFault::kNotAProgram;
  }
  return seen;
}

}  // namespace

std::string quiz_program_path() {
  std::string found;
  const std::string own = own_directory();
  if (!own.empty() && is_program(own + "/nivor")) found = own + "/nivor";
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : ""; found.empty() && !rest.empty();) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Only an absolute directory names the same program from every directory.
    if (dir.starts_with('/') && is_program(std::string(dir) + "/nivor")) found = std::string(dir) + "/nivor";
  }
  const std::string word = shell_word(found);
  return word.empty() ? std::string(kPlaceholder) : word;
}

std::string failed_start_line(std::string_view name, int error_number) {
  ResolvedName program;
  try {
    program = complete_program_name(name);
  } catch (const RuntimeError&) {
    return "torgen: " + std::string(name) + " could not be started: " + std::string(error_text(error_number)) + "\n";
  }
  const std::string file(last_component(program.host_path));
  std::string line = "torgen: " + file;
  const FileSeen seen = look_at_program_file(program.open_path);
  switch (seen.fault) {
    case StartFault::kMissing:
      line += " is missing here";
      break;
    case StartFault::kNotExecutable:
      line += " has no execute permission";
      break;
    case StartFault::kNotAProgram:
      line += " is not a program";
      break;
    case StartFault::kOther:
      return line + " could not be started: " + std::string(error_text(error_number)) + "\n";
  }
  // Whatever has that name is replaced by the link (-f); a directory would take the
  // link inside it, so none is offered for one.
  if (seen.directory) return line + "\n";
  return line + "; to start nivor: ln -s" + (seen.exists ? "f " : " ") + quiz_program_path() + " " + file + "\n";
}

}  // namespace torgen
