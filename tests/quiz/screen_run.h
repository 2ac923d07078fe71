// What the tests of nivor's rounds and studies on the screen share: a fresh working
// directory for each test, a set of three questions, and nivor run over a FakeConsole
// with the player's steps typed one a wait.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quiz/quiz.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "support/fake_console.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace torgen::quiz {

inline const std::string kThree =
    "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
    "\"WHO DREW MOSES OUT OF THE WATER?\",\"\",\"\",\"PHARAOH'S DAUGHTER\",\"EX 2:5\"\r\n"
    "\"WHICH CITY'S WALLS FELL DOWN?\",\"\",\"\",\"JERICHO\",\"JOSH 6:20\"\r\n";

// A fresh working directory for each test, left again at its end.
class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string dir_template = test::temp_template("nivor-round");
    ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  static void write(const std::string& name, const std::string& bytes, long mtime = 0) {
    std::ofstream(name, std::ios::binary) << bytes;
    if (mtime != 0) {
      struct utimbuf times{mtime, mtime};
      ASSERT_EQ(::utime(name.c_str(), &times), 0);
    }
  }
  static SetQuestions load(const std::string& name) {
    LockWaiter waiter;
    return SetQuestions::load(name, waiter);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

// At a wait: the texts the screen shows then (a row and a text it holds), and the
// keys the player then types (after F2 where `f2` is set).
struct Step {
  std::vector<std::pair<int, std::string>> shows;
  std::string keys;
  bool f2 = false;
};

// nivor over a FakeConsole, the player's steps typed one a wait.
class ScreenRun : public InDirectory {
 protected:
  // nivor's exit status with `args`; every step must be taken, and nivor must not wait after the last.
  int play(std::vector<std::string> args, std::vector<Step> steps) {
    std::deque<Step> left(steps.begin(), steps.end());
    console_.on_idle = [&] {
      if (left.empty()) {
        ADD_FAILURE() << "nivor waits for a key after the last step:\n" << test::graphics_text(state_, 1, 25);
        watcher_.request_break();
        console_.on_idle = [this] { console_.type(KeyEvent::character(' ')); };
        return;
      }
      const Step step = left.front();
      left.pop_front();
      for (const auto& [row, text] : step.shows) {
        const std::string shown = test::graphics_text(state_, row, row);
        EXPECT_NE(shown.find(text), std::string::npos) << "row " << row << " shows \"" << shown << "\", not \"" << text
                                                       << "\"\n" << test::graphics_text(state_, 1, 25);
      }
      if (step.f2) console_.type(KeyEvent::extended(scan::kF1 + 1));
      console_.type_text(step.keys);
      typed(step);
    };
    std::vector<std::string> text = {"nivor"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : text) argv.push_back(t.data());
    Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    std::optional<SetQuestions> named;
    if (const std::optional<int> status = prepare_round(options, named)) return *status;
    const int status = run_round(console_, state_, watcher_, options, named);
    EXPECT_TRUE(left.empty()) << left.size() << " steps left";
    return status;
  }
  // Called after each step's keys are typed (before nivor reads them).
  virtual void typed(const Step&) {}

  ScreenState state_;
  KeyWatcher watcher_;
  test::FakeConsole console_;
};

}  // namespace torgen::quiz
