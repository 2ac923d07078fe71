// A Screen on a fresh ScreenState and a FakeConsole, with helpers that lay out and
// describe the screen as a user sees it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "errors/error.h"
#include "support/fake_console.h"
#include "support/picture.h"

namespace torgen::test {

// A text picture from rows given top first; missing rows are blank.
inline std::string rows_picture(const std::vector<std::string>& rows, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += '\n';
    if (static_cast<std::size_t>(i) < rows.size()) out += rows[static_cast<std::size_t>(i)];
  }
  return out;
}

// The number of the error that `f` raises, or 0 when it raises none.
template <class F>
int error_of(F&& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

class ScreenTest : public ::testing::Test {
 protected:
  explicit ScreenTest(bool output_console = true) : console(true, output_console) {}

  // Puts the letter 'A' + (row - 1) in column 1 of every row (A .. Y), cursor left alone.
  void label_rows() {
    for (int row = 1; row <= ScreenState::kRows; ++row)
      state.cell(row, 1).code = static_cast<std::uint8_t>('A' + row - 1);
  }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(state.cursor_row, row);
    EXPECT_EQ(state.cursor_column, column);
  }

  ScreenState state;
  FakeConsole console;
  Screen screen{state, console};
};

}  // namespace torgen::test
