// Support for the end-to-end tests: temp directories, files, screen reading, and
// torgen started in a pty or with redirected streams.
#include "e2e/e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

// Two ways of running the program under test meet here, with helpers to judge what it did.
// TorgenTest starts it in a pseudo-terminal, and its scripted steps pair typed keys with waits for
// a given text and cursor position, which keeps test and program in step. Those steps use
// session_, so start() has to come first. run_redirected instead forks the program with plain
// streams, feeds and drains them together, and returns both outputs with an exit status. Screen
// rows and columns count from 1, on a screen of 25 by 80.
extern char** environ;

namespace torgen::e2e {

// A file that cannot be opened reads as "", just like an empty one; file_exists tells the two
// apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The inner scope has closed the stream by now, so the bytes are written even when the mode
  // takes away write access. Unlike a mode given at creation, chmod is not narrowed by the umask.
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

// Directory iteration has no fixed order, so the names are sorted to let tests compare whole
// lists. "." and ".." are not among them, and a directory that cannot be opened throws.
std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void write_stand_in_quiz_program(const TempDir& dir, bool read_one_line) {
  std::string script =
      "#!/bin/sh\n"
      "# Stand-in for the quiz program: records what it was started with.\n"
      "printf 'NIVOR STARTED\\n'\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
      "printf '%s' \"$NIVOR_MARK\" > env.txt\n";
  // On a terminal the input does not end by itself, so there the script takes one line; cat
  // instead waits for the end of input and keeps every byte.
  script += read_one_line ? "IFS= read -r line; printf '%s' \"$line\" > stdin.txt\n" : "cat > stdin.txt\n";
  script += "exit 7\n";
  write_file(dir.file("NIVOR.EXE"), script, 0755);
}

// A negative length means up to column 80 with trailing blanks dropped. A given length keeps its
// blanks but is cut at the edge: column 78 with length 5 gives last = min(80, 82) = 80, so three
// cells.
std::string row_part(const VtermScreen& screen, int row, int column, int length) {
  std::string out;
  const int last = length < 0 ? 80 : std::min(80, column + length - 1);
  for (int c = column; c <= last; ++c) {
    std::string cell = screen.cell(row, c);
    out += cell.empty() ? std::string(" ") : cell;
  }
  if (length < 0) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  return out;
}

bool shows_at(const VtermScreen& screen, int row, int column, std::string_view text) {
  int cells = 0;  // one a UTF-8 character
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "é" is C3 A9, two bytes
  // but one cell. This takes each character to be one cell wide.
  for (const char c : text) cells += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return row_part(screen, row, column, cells) == text;
}

// Stricter than shows_at: everything from `column` to the right edge must match, so leftovers
// after the text fail. Cells left of `column` are not looked at.
bool row_is(const VtermScreen& screen, int row, int column, std::string_view text) {
  std::string expected(text);
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  return row_part(screen, row, column) == expected;
}

bool is_report_line(std::string_view line, std::string_view message) {
  const std::string head = std::string(message) + " in line 0 of module TORGEN   at address ";
  if (line.size() != head.size() + 9 || line.substr(0, head.size()) != head) return false;
  const std::string_view address = line.substr(head.size());
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    // The nine characters are four hex digits, a colon and four more, as in 1A2B:00FF, with the
    // colon at index 4. Lower-case digits do not pass.
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return true;
}

std::vector<std::string> screen_rows(const VtermScreen& screen) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(screen.row_text(r));
  return rows;
}

// A missing row counts as "", so lists of different lengths still match when the extra rows are
// empty. A given `diff` is overwritten even on a match, then with "".
bool rows_match(const std::vector<std::string>& expected, const std::vector<std::string>& seen, std::string* diff) {
  std::ostringstream out;
  bool same = true;
  for (std::size_t r = 0; r < std::max(expected.size(), seen.size()); ++r) {
    const std::string want = r < expected.size() ? expected[r] : "";
    const std::string got = r < seen.size() ? seen[r] : "";
    if (want == got) continue;
    same = false;
    out << "row " << (r + 1) << "\n  expected [" << want << "]\n  seen     [" << got << "]\n";
  }
  if (diff != nullptr) *diff = out.str();
  return same;
}

namespace {

// The UTF-8 characters of `text`, one string each.
std::vector<std::string> utf8_characters(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length: E2 lies below F0, so it starts a three-byte character. At
    // the end of the text substr cuts a short sequence instead of reading past it.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.emplace_back(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace

RowPicture& RowPicture::put(int column, std::string_view text) {
  // Characters outside the row are dropped, on the left too: column 0 wraps to the largest index,
  // fails the bound check, and the next increment wraps to 0, so the second character lands in
  // column 1.
  auto index = static_cast<std::size_t>(column - 1);
  for (const std::string& ch : utf8_characters(text)) {
    if (index < cells_.size()) cells_[index] = ch;
    ++index;
  }
  return *this;
}

RowPicture& RowPicture::repeat(int column, int count, std::string_view ch) {
  for (int i = 0; i < count; ++i) put(column + i, ch);
  return *this;
}

std::string RowPicture::str() const {
  std::string out;
  for (const std::string& cell : cells_) out += cell;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The fixture's settings are copied here, so a test must change them before this call. It returns
// once the naming prompt is ready for keys, or after a recorded failure if that never shows.
PtySession& TorgenTest::start(std::vector<std::string> args, std::vector<std::string> env) {
  PtyOptions options;
  options.args = std::move(args);
  options.env_extra = std::move(env);
  options.working_directory = dir_.path();
  options.answer_kitty = kitty_terminal_;
  options.cursor_shape_found = cursor_shape_found_;
  options.graphics = graphics_;
  options.latin1 = latin1_terminal_;
  options.replies = replies_;
  options.foreground = foreground_;
  options.background = background_;
  session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
  wait_at(10, 10, text::kNamePrompt, 10, 50);
  return *session_;
}

void TorgenTest::type_esc() {
  session_->send(key::kEsc);
  // Arrow and function keys also send sequences that begin with ESC. The pause keeps a key sent
  // next from being taken for the rest of one.
  std::this_thread::sleep_for(150ms);
  session_->settle(50ms);
}

void TorgenTest::wait(const std::function<bool(const VtermScreen&)>& done, std::string_view what,
                      std::chrono::milliseconds timeout) {
  if (session_->wait_until(done, timeout)) return;
  // This failure is not fatal: the test goes on after a timeout, so later steps may report
  // failures that follow from this one.
  ADD_FAILURE() << "timed out waiting for " << what << "; the screen shows (cursor at "
                << screen().cursor_row() << "," << screen().cursor_column() << "):\n"
                << screen().text();
}

void TorgenTest::wait_at(int row, int column, std::string_view text, int cursor_row, int cursor_column) {
  std::ostringstream what;
  what << '"' << text << "\" at " << row << "," << column << " with the cursor at " << cursor_row << ","
       << cursor_column;
  wait(
      [&](const VtermScreen& s) {
        // Text and cursor must be right at the same moment, since the text can be on the screen
        // before the cursor has reached its input position.
        return shows_at(s, row, column, text) && s.cursor_row() == cursor_row && s.cursor_column() == cursor_column;
      },
      what.str());
}

void TorgenTest::wait_cursor(int row, int column) {
  std::ostringstream what;
  what << "the cursor at " << row << "," << column;
  wait([&](const VtermScreen& s) { return s.cursor_row() == row && s.cursor_column() == column; }, what.str());
}

void TorgenTest::name_set(std::string_view name) {
  type(name);
  type(key::kEnter);
  wait_at(1, 4, text::kBanner, 5, 4);
}

void TorgenTest::enter_question(std::string_view line1, std::string_view line2, std::string_view choices,
                                std::string_view answer, std::string_view verse) {
  // Each field is typed only after the cursor has reached it, so no key lands in the field before.
  // An empty argument sends Enter alone. The confirmation on row 23 is left unanswered for the
  // caller.
  wait_cursor(5, 4);
  type(line1);
  type(key::kEnter);
  wait_cursor(6, 4);
  type(line2);
  type(key::kEnter);
  wait_at(8, 3, "MULTIPLE CHOICE (OPTIONAL)", 10, 4);
  type(choices);
  type(key::kEnter);
  wait_at(13, 3, "CORRECT ANSWER", 15, 4);
  type(answer);
  type(key::kEnter);
  wait_at(18, 3, "VERSE WHERE QUESTION IS FOUND", 20, 4);
  type(verse);
  type(key::kEnter);
  wait_prompt23(27, text::kConfirm);
}

void TorgenTest::answer_row23(std::string_view reply) {
  type(reply);
  type(key::kEnter);
}

void TorgenTest::wait_prompt23(int column, std::string_view prompt) {
  // The cursor is expected right behind the prompt: ten characters from column 27 put it at 37.
  // size() counts bytes, so this holds for ASCII prompts.
  wait_at(23, column, prompt, 23, column + static_cast<int>(prompt.size()));
}

void TorgenTest::finish_to_disk_prompt() {
  wait_prompt23(18, text::kAnotherQuestion);
  answer_row23("N");
  wait_prompt23(16, text::kAnotherSet);
  answer_row23("N");
  wait([](const VtermScreen& s) { return row_is(s, 12, 5, text::kDiskPrompt) && row_is(s, 14, 5, text::kDiskHint); },
       "the disk prompt");
}

// A key sent too early may be dropped, so it is repeated, up to 25 times with 200 ms each, about
// five seconds. -1 means the program was still running after that.
int TorgenTest::press_until_exit(std::string_view key) {
  for (int tries = 0; tries < 25; ++tries) {
    type(key);
    const int status = session_->wait_exit(200ms);
    if (status >= 0) return status;
  }
  return -1;
}

void TorgenTest::expect_terminal_as_found() {
  session_->settle();
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(session_->termios_snapshot(), untouched_termios());
}

// The reference comes from a pty where only sleep runs, which leaves the terminal settings alone.
// It is taken once and shared by later calls; five seconds of sleep outlast the settling.
const std::string& TorgenTest::untouched_termios() {
  static const std::string snapshot = [] {
    PtyOptions options;
    options.args = {"5"};
    PtySession idle("/bin/sleep", options);
    idle.settle(50ms);
    return idle.termios_snapshot();
  }();
  return snapshot;
}

RedirectedRun run_redirected(const TempDir& dir, std::string_view input, InputKind kind,
                             std::vector<std::string> args, std::vector<std::string> env,
                             const ChildSetup& setup) {
  // The -1 entries stay for file input, and a negative to_child later means that there is nothing
  // to feed.
  int in_pipe[2] = {-1, -1};
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  int in_fd = -1;
  if (kind == InputKind::kFile) {
    write_file(dir.file("input.bin"), input);
    in_fd = open(dir.file("input.bin").c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    in_fd = in_pipe[0];
  }

  std::vector<std::string> argv_text{setup.program.empty() ? std::string(TORGEN_BINARY) : setup.program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of argv_text, which must stay unchanged until the child
  // has called execve.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The variables given replace those of the same name inherited (the first of two
  // would win: ASAN_OPTIONS from the test command, say).
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return name_of(x) == name_of(entry); }))
      env_text.emplace_back(entry);
  }
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const std::string& where = setup.working_directory.empty() ? dir.path() : setup.working_directory;
    if (chdir(where.c_str()) != 0 || !test::limit_file_size(setup.file_size_limit)) _exit(126);
    dup2(in_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must not keep the write end of its own input pipe, or it would never see the end
    // of input. The test for fd > 2 spares the standard streams and skips the -1 of file input.
    for (int fd : {in_fd, in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in_fd);
  // While the parent holds a write end open, its reads would never report the end of the output.
  close(out_pipe[1]);
  close(err_pipe[1]);

  RedirectedRun run;
  std::size_t written = 0;
  int to_child = in_pipe[1];
  // A blocking write of a large input could wait for a child that is itself waiting for its full
  // output pipe to be drained.
  if (to_child >= 0) fcntl(to_child, F_SETFL, O_NONBLOCK);
  if (to_child >= 0 && input.empty()) {
    close(to_child);
    to_child = -1;
  }
  // Writing to a child that has already ended then fails with EPIPE instead of killing the test
  // process; the loop below gives up the remaining input in that case.
  signal(SIGPIPE, SIG_IGN);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool out_open = true;
  bool err_open = true;
  while ((out_open || err_open) && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (to_child >= 0) fds.push_back({to_child, POLLOUT, 0});
    // The 100 ms limit brings the loop back to its deadline check even when no stream moves.
    if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
    for (const auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == to_child) {
        ssize_t n = write(to_child, input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN) written = input.size();
        if (written == input.size()) {
          close(to_child);
          to_child = -1;
        }
        continue;
      }
      char buffer[4096];
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n <= 0) {
        (p.fd == out_pipe[0] ? out_open : err_open) = false;
        continue;
      }
      (p.fd == out_pipe[0] ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
    }
  }
  if (to_child >= 0) close(to_child);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // A stream still open here means that the deadline passed or poll failed. A child ended by this
  // SIGKILL is reported as 128 + 9 = 137.
  if (out_open || err_open) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace torgen::e2e
