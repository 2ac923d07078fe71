// A run of the whole authoring flow for tests: the real Screen, keyboard and file
// writer over a FakeConsole, in a fresh working directory. The test queues what the
// user does each time the program waits for a key, and reads the screen as text.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "screen/hook.h"
#include "screen/screen_state.h"
#include "support/fake_console.h"
#include "support/picture.h"  // graphics_text

namespace torgen::test {

// An 80-column row with `pieces` placed at their columns, trailing blanks removed.
std::string row_of(const std::vector<std::pair<int, std::string>>& pieces);

// A picture of rows 1..rows: the given rows, every other row empty.
std::string rows_picture(const std::vector<std::pair<int, std::string>>& rows, int rows_shown = 25);

// The lines of a multi-line picture.
std::vector<std::string> lines_of(const std::string& picture);

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The next time the program waits for a key, `step` runs (it looks at the screen and
  // types). When the steps are used up, the run is broken off with Ctrl+Break and the
  // key prompt answered.
  void then(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Types `text` followed by Enter at the next wait.
  void then_enter(std::string text) {
    then([this, text] {
      console_.type_text(text);
      console_.type(KeyEvent::character(13));
    });
  }
  // Types each text with Enter, one wait after the other.
  void then_enter_all(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) then_enter(text);
  }
  // Types the five fields of a question, one wait each.
  void then_question(std::string line1, std::string line2, std::string choices, std::string answer,
                     std::string verse) {
    then_enter_all({line1, line2, choices, answer, verse});
  }
  // Makes standard input and output plain streams instead of the console.
  void redirect(bool input, bool output) { console_ = FakeConsole(!input, !output); }
  // Runs the flow until it ends; returns its exit status.
  int run(char** argv = nullptr, char** envp = nullptr);
  // The exit status of a run that the break after the last step ends, and of one that
  // an error report ends.
  static constexpr int kStatusAfterBreak = 130;
  static constexpr int kStatusAfterError = 1;

  // The bytes of a file in the working directory, or "<missing>".
  std::string file(const std::string& name) const;
  // Bells rung so far.
  int bells() const;
  // The screen as text: text_picture in the text mode, graphics_text in the graphics mode.
  std::string screen_text(int row1 = 1, int row2 = 25) const;

  ScreenState state_;
  KeyWatcher watcher_;
  FakeConsole console_;
  bool broke_off_ = false;  // the steps ran out and Ctrl+Break was pressed

 private:
  std::deque<std::function<void()>> steps_;
  int ending_ = 0;
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace torgen::test
