// The program hand-off, in two phases.
//
// First phase, with nothing of torgen changed: the name is completed (".EXE" when the
// last component has no dot) and, when it names nothing as spelled, looked for
// ignoring the case of a to z (use_existing_spelling, as for set files), the file opened, its header read and its size taken.
// Linux starts only a regular file its user may execute and that no process holds
// open for writing, so that is checked here too; every failure is a numbered error
// the flow's trap can take. The limit on the completed name counts only what was
// named, not the working directory in front of it, and the file is opened and
// started relative to the working directory, so any depth works. Second phase, the
// point of no return: the caller's take-down, then execve. A refused execve ends the
// process with "run-time error R6005/R6006/R6007" and status 255.
//
// The file is opened non-blocking and without becoming a controlling terminal, so a
// FIFO or a device of that name is refused instead of hanging the run.
#include "supervision/handoff.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "qset/qset_file.h"
#include "errors/error.h"
#include "supervision/signal_held.h"
#include "posix/write_all.h"

extern char** environ;

namespace torgen {

namespace {

constexpr std::size_t kMaxProgramPath = 128;  // 129 bytes with the terminating zero
constexpr std::size_t kLoadImageProbe = 48;

// The numbered error for a refused open of the program file.
int open_error(int error) {
  if (const int disk = disk_failure_error(error)) return disk;
  switch (error) {
    case EACCES:
    case EPERM:
      return err::kPathFileAccess;
    case EMFILE:
    case ENFILE:
      return err::kTooManyFiles;
    default:
      return err::kFileNotFound;
  }
}

// The numbered error for a failed read or move in the header checks.
int read_error(int error) {
  const int disk = disk_failure_error(error);
  return disk != 0 ? disk : err::kFileNotFound;
}

// Reads up to `count` bytes at the current position; the count read, or -1 with errno.
ssize_t read_fully(int fd, std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// An open program file, closed on every way out of the first phase.
class ProgramFile {
 public:
  explicit ProgramFile(int fd) : fd_(fd) {}
  ~ProgramFile() { ::close(fd_); }
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Whether a read lease on `fd` can be had, that is, no process holds the file open
// for writing; true where leases cannot be taken at all. A writer that opens the
// file while the lease is held breaks it with SIGIO, which would end the run: SIGIO
// is held back meanwhile and such a notice is taken before the mask is given back.
bool lease_possible(int fd) {
  const SignalHeld held(SIGIO);
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return errno != EAGAIN;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return true;
}

// The first phase: raises a numbered error unless `path` names a program file that
// execve can be asked to start.
void check_program_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) raise_error(open_error(errno));
  const ProgramFile file(fd);

  struct stat info {};
  if (::fstat(fd, &info) != 0) raise_error(read_error(errno));
  // A directory, FIFO or device of that name cannot be started: access denied, as
  // for a directory opened as a file.
  if (!S_ISREG(info.st_mode)) raise_error(err::kPathFileAccess);
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) raise_error(err::kPathFileAccess);
  // A program file that another process holds open for writing (being copied in,
  // say) cannot be started yet: execve would refuse it with ETXTBSY after the
  // take-down. A read lease is refused exactly then, so the file is reported here as
  // held by another program, and the caller can try again. Where leases cannot be
  // taken (another owner, a file system without them) the exec decides.
  if (!lease_possible(fd)) raise_error(err::kPermissionDenied);

  std::uint8_t header[kProgramHeaderBytes];
  const ssize_t got = read_fully(fd, header, sizeof header);
  if (got < 0) raise_error(read_error(errno));
  if (static_cast<std::size_t>(got) < sizeof header) raise_error(err::kFileNotFound);

  if (header[0] == 'M' && header[1] == 'Z') {
    // A relocatable executable: its load image must be reachable. The bytes read are
    // not used further; execve does the loading and the memory checks.
    const auto header_paragraphs = static_cast<off_t>(header[8] | (header[9] << 8));
    if (::lseek(fd, header_paragraphs * 16, SEEK_SET) < 0) raise_error(read_error(errno));
    std::uint8_t probe[kLoadImageProbe];
    if (read_fully(fd, probe, sizeof probe) < 0) raise_error(read_error(errno));
  }
  if (::lseek(fd, 0, SEEK_END) < 0) raise_error(read_error(errno));
}

// The message for a refused execve.
std::string_view exec_failure_message(int error) {
  switch (error) {
    case ENOEXEC:
      return "\r\nrun-time error R6006\r\n- bad format on exec\r\n";
    case E2BIG:
      return "\r\nrun-time error R6007\r\n- bad environment on exec\r\n";
    default:
      return "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n";
  }
}

}  // namespace

ResolvedName complete_program_name(std::string_view name) {
  ResolvedName program = resolve_file_name(name, /*check_devices=*/false);
  const std::size_t last_separator = program.full_name.find_last_of("\\/");
  const std::size_t last_start = last_separator == std::string::npos ? 0 : last_separator + 1;
  if (program.full_name.find('.', last_start) == std::string::npos) {
    program.full_name += ".EXE";
    program.host_path += ".EXE";
    program.open_path += ".EXE";
    program.own_length += 4;
  }
  if (program.own_length > kMaxProgramPath) raise_error(err::kBadFileName);
  use_existing_spelling(program);  // nivor.exe copied in from another system is found
  return program;
}

void run_program(std::string_view name, char** argv, char** envp, const std::function<void()>& take_down) {
  ResolvedName program = complete_program_name(name);
  // The program is started by its full path, which it then sees as its own; only a
  // path longer than Linux takes is given relative to the working directory.
  const std::string& start_path = program.host_path.size() < PATH_MAX ? program.host_path : program.open_path;
  check_program_file(start_path);

  // The point of no return.
  take_down();

  // The program sees its own path first, then torgen's own arguments unchanged.
  std::vector<char*> arguments;
  arguments.push_back(program.host_path.data());
  if (argv != nullptr && argv[0] != nullptr) {
    for (char** arg = argv + 1; *arg != nullptr; ++arg) arguments.push_back(*arg);
  }
  arguments.push_back(nullptr);
  ::execve(start_path.c_str(), arguments.data(), envp != nullptr ? envp : environ);

  write_all(STDOUT_FILENO, exec_failure_message(errno));
  ::_exit(255);
}

}  // namespace torgen
