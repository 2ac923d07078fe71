// WaylandServer: sway headless, captured with grim, typed into with wtype.
#include "realterm/wayland_server.h"

#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace torgen::realterm {

using namespace std::chrono_literals;

namespace {

// Bounds the wait on the ready FIFO in the constructor; a compositor that never reports costs the
// test this long before the constructor throws.
constexpr auto kStartTimeout = 20s;

// Reads the whole of `fd` until its end.
std::string read_all(int fd) {
  // Collects until end of file. A read interrupted by a signal is tried again; another error ends
  // the loop with what has arrived so far.
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

// A binary PPM file (P6, maximum 255) as an image; empty when it is not one.
Image parse_ppm(const std::string& bytes) {
  Image image;
  std::size_t at = 0;
  // Skips leading white space and returns the next word, leaving `at` on the byte right after it.
  // At the end of the data it returns "", which the comparisons with "P6" and "255" turn down.
  auto field = [&]() {
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
      ++at;
    std::string word;
    while (at < bytes.size() && bytes[at] > ' ') word += bytes[at++];
    return word;
  };
  if (field() != "P6") return image;
  const int width = std::stoi(field());
  const int height = std::stoi(field());
  if (field() != "255") return image;
  // For "P6\n2 1\n255\n" the word "255" ends with `at` at 10, so the pixels start at 11 and a 2x1
  // image needs 11 + 2 * 1 * 3 = 17 bytes.
  ++at;  // the one white space before the pixels
  if (bytes.size() < at + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) return image;
  // The size is set only after the length check, so cut-off data gives an image without the
  // expected size, which capture() turns into an exception.
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width * height));
  for (std::size_t k = 0; k < image.rgb.size(); ++k) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at + 3 * k);
    // Packs the three bytes as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. The unsigned pointer
    // matters, as a signed char above 127 would spread its sign bit over the other channels.
    image.rgb[k] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
  return image;
}

}  // namespace

bool on_path(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    // With "/usr/bin:/bin" the first round takes characters 0 to 7 and goes on at 9; the second
    // finds no colon, takes the rest and ends the search. Empty entries are skipped.
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::string WaylandServer::missing_program() {
  for (const char* program : {"sway", "grim", "wtype"})
    if (!on_path(program)) return program;
  // setpriv is needed only by root, for the switch to the user nobody.
  if (geteuid() == 0 && !on_path("setpriv")) return "setpriv";
  return "";
}

WaylandServer::WaylandServer(int width, int height) : width_(width), height_(height) {
  std::string dir = test::temp_template("torgen-wayland");
  // mkdtemp writes the final name into the string itself, so `dir` must be a writable copy, and it
  // is read only afterwards.
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  runtime_dir_ = dir;
  const bool root = geteuid() == 0;
  const passwd* nobody = root ? getpwnam("nobody") : nullptr;
  if (root && nobody == nullptr) throw std::runtime_error("no user nobody to run sway as");
  const std::string ready = runtime_dir_ + "/ready";
  if (mkfifo(ready.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  {
    // The block closes the stream, so the whole configuration is on disk before sway is started to
    // read it.
    std::ofstream config(runtime_dir_ + "/sway.conf");
    config << "output HEADLESS-1 resolution " << width << "x" << height << " position 0 0\n"
           << "default_border none\ndefault_floating_border none\ngaps inner 0\ngaps outer 0\n"
           << "focus_follows_mouse no\nseat * hide_cursor 1\n"
           << "exec sh -c 'echo ready > " << ready << "'\n";
  }
  // mkdtemp gives the directory mode 0700: without the change of owner, sway running as nobody
  // could neither read its configuration nor make its socket there.
  if (root) {
    if (chown(runtime_dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        chown(ready.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
        chown((runtime_dir_ + "/sway.conf").c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      throw std::runtime_error("cannot give the compositor's directory to nobody");
  }
  // Opened without blocking, since a plain open of a FIFO for reading waits for a writer. With the
  // read end held before the fork, the `echo` in sway's configuration finds a reader at once.
  const int ready_fd = open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  pid_ = fork();
  if (pid_ == 0) {
    // Ends the child if the test dies without running the destructor. Linux clears this setting
    // when a process changes its user, so setpriv is told to set it again.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    const int log = open((runtime_dir_ + "/sway.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, 2);
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    setenv("HOME", runtime_dir_.c_str(), 1);
    setenv("WLR_BACKENDS", "headless", 1);
    setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    setenv("WLR_RENDERER", "pixman", 1);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"}) unsetenv(name);
    const std::string config = runtime_dir_ + "/sway.conf";
    if (root) {
      execlp("setpriv", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--pdeathsig", "TERM",
             "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
    } else {
      execlp("sway", "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
    }
    // Reached only when exec fails; _exit leaves the parent's buffered output and exit handlers
    // alone in this copy of the process.
    _exit(127);
  }
  pollfd p{ready_fd, POLLIN, 0};
  const bool started = poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kStartTimeout).count())) > 0;
  close(ready_fd);
  if (!started) throw std::runtime_error("sway did not start");
  if (DIR* d = opendir(runtime_dir_.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      // Takes the socket's name, such as "wayland-1", and passes over its lock file
      // "wayland-1.lock", which has a dot.
      if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) socket_ = name;
    }
    closedir(d);
  }
  if (socket_.empty()) throw std::runtime_error("sway made no Wayland socket");
}

WaylandServer::~WaylandServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // The directory goes only after sway has ended, so sway is not using it any more. setpriv
    // replaces itself with sway, so `pid_` is the compositor in both cases.
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(runtime_dir_, ignored);
}

std::vector<std::pair<std::string, std::string>> WaylandServer::environment() const {
  // WAYLAND_DISPLAY is a bare socket name that clients look up in XDG_RUNTIME_DIR, so the two must
  // be passed together.
  return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtime_dir_}};
}

// There is no window to look for: the id is a fixed token that the other methods ignore, and the
// call returns at once.
WindowId WaylandServer::wait_for_window(std::string_view, std::chrono::milliseconds) { return 1; }

void WaylandServer::size(WindowId, int* width, int* height) {
  *width = width_;
  *height = height_;
}

std::string WaylandServer::run(const std::vector<std::string>& args) const {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    for (const auto& [name, value] : environment()) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds a write end of its own, read_all would never see the end of the output.
  close(out[1]);
  // Read before waiting: a capture is larger than a pipe holds, and the child would block on
  // writing while the parent waited for its exit.
  std::string bytes = read_all(out[0]);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
  return bytes;
}

Image WaylandServer::capture(WindowId, int x, int y, int width, int height) {
  // For x 10, y 20 and 640x400 pixels this gives "10,20 640x400".
  const std::string geometry =
      std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
  Image image = parse_ppm(run({"grim", "-t", "ppm", "-g", geometry, "-"}));
  if (image.width != width || image.height != height) throw std::runtime_error("grim gave no capture");
  return image;
}

void WaylandServer::resize(WindowId, int, int) {
  throw std::runtime_error("the terminal fills the compositor's output and is not resized");
}

void WaylandServer::focus(WindowId) {}

// wtype makes a virtual keyboard of its own for each run, with a keymap of the keys it
// types: a key that comes before the terminal has taken the new keymap, or just before
// the keyboard goes, is lost. So each run waits 100 ms before its first key and after
// its last.
void WaylandServer::type_text(std::string_view text) {
  // An empty text starts no wtype at all; otherwise the keys follow each other 10 ms apart.
  if (!text.empty()) run({"wtype", "-s", "100", "-d", "10", std::string(text), "-s", "100"});
}

void WaylandServer::press(unsigned long keysym, unsigned modifiers) {
  const char* name = XKeysymToString(keysym);
  if (name == nullptr) throw std::runtime_error("no name for keysym " + std::to_string(keysym));
  std::vector<std::string> args = {"wtype", "-s", "100"};
  // Modifiers are held around the key and let go in reverse order: Ctrl+Shift gives -M ctrl -M
  // shift -k name -m shift -m ctrl.
  if (modifiers & kControl) args.insert(args.end(), {"-M", "ctrl"});
  if (modifiers & kShift) args.insert(args.end(), {"-M", "shift"});
  args.insert(args.end(), {"-k", name});
  if (modifiers & kShift) args.insert(args.end(), {"-m", "shift"});
  if (modifiers & kControl) args.insert(args.end(), {"-m", "ctrl"});
  args.insert(args.end(), {"-s", "100"});
  run(args);
}

}  // namespace torgen::realterm
