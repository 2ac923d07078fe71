// The flow test harness: the working directory, the step queue and the pictures.
#include "flow_harness.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flow/flow.h"
#include "screen/font8x8.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace torgen::test {

// Builds expected screens as text and drives run_flow with queued user steps. SetUp makes a fresh
// temporary directory current, so file() finds what the run wrote by its bare name; TearDown
// switches back and deletes it. run() hangs the queue on the console's idle callback, which takes
// one step per call and, once the queue is empty, ends the run.
std::string row_of(const std::vector<std::pair<int, std::string>>& pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

std::string rows_picture(const std::vector<std::pair<int, std::string>>& rows, int rows_shown) {
  std::vector<std::string> lines(static_cast<std::size_t>(rows_shown));
  // Row numbers start at 1 and must not exceed rows_shown, since the index is unchecked; for a row
  // given twice the later text wins.
  for (const auto& [row, text] : rows) lines[static_cast<std::size_t>(row - 1)] = text;
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\n") + lines[i];
  return out;
}

std::vector<std::string> lines_of(const std::string& picture) {
  std::vector<std::string> lines;
  std::istringstream in(picture);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void FlowTest::SetUp() {
  previous_ = std::filesystem::current_path();
  std::string dir_template = ::torgen::test::temp_template("torgen-flow");
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  // mkdtemp fills in the name in place, so the path is taken only after the call.
  dir_ = dir_template;
  std::filesystem::current_path(dir_);
}

void FlowTest::TearDown() {
  std::filesystem::current_path(previous_);
  std::filesystem::remove_all(dir_);
}

int FlowTest::run(char** argv, char** envp) {
  console_.on_idle = [this] {
    if (!steps_.empty()) {
      // Taken off the queue before it runs, so a step may itself queue more with then().
      const std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    } else if (ending_ == 0) {
      // Successive idle calls with no steps left move ending_ from 0 to 1 (break), then to 2
      // (key); a further one throws, so a run that won't end fails instead of looping.
      ending_ = 1;
      broke_off_ = true;
      watcher_.request_break();
    } else if (ending_ == 1) {
      ending_ = 2;
      console_.type(KeyEvent::character(' '));  // answers "Hit any key to return to system"
    } else {
      throw std::runtime_error("the run goes on after the break and the key prompt");
    }
  };
  static char program[] = "torgen";
  static char* no_arguments[] = {program, nullptr};
  static char* no_environment[] = {nullptr};
  const int status = run_flow(console_, state_, watcher_, argv != nullptr ? argv : no_arguments,
                              envp != nullptr ? envp : no_environment);
  EXPECT_TRUE(steps_.empty()) << "the run ended with " << steps_.size() << " steps of the user left";
  return status;
}

std::string FlowTest::file(const std::string& name) const {
  // Binary mode keeps the "\r\n" record ends comparable byte for byte.
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int FlowTest::bells() const {
  int count = 0;
  for (char c : console_.output) count += c == '\a';
  return count;
}

std::string FlowTest::screen_text(int row1, int row2) const {
  return state_.mode == ScreenMode::kGraphics ? graphics_text(state_, row1, row2) : text_picture(state_, row1, row2);
}

}  // namespace torgen::test
