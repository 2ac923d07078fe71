// Support for the tests of nivor: sets to play, and nivor started in a pty.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {

inline constexpr std::string_view kBanner = "[   N I V O R    S C R I P T U R E    Q U I Z   ]";

// Sets as torgen writes them.
inline std::string two_questions() {
  return "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
         "\"WHO WAS FOUND IN A BASKET\",\"ON THE RIVER?\",\"\",\"MOSES\",\"EX 2:10\"\r\n";
}
inline std::string three_questions() {
  return "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
         "\"WHO DREW MOSES OUT OF THE WATER?\",\"\",\"\",\"PHARAOH'S DAUGHTER\",\"EX 2:5\"\r\n"
         "\"WHICH CITY'S WALLS FELL DOWN?\",\"\",\"\",\"JERICHO\",\"JOSH 6:20\"\r\n";
}

// Whether the cell at (row, column) shows `glyph` (one character, UTF-8).
inline bool cell_is(const VtermScreen& screen, int row, int column, std::string_view glyph) {
  return row_part(screen, row, column, 1) == glyph;
}

class NivorTest : public TorgenTest {
 protected:
  // Starts nivor in the test's directory and waits for its first screen.
  PtySession& start_nivor(std::vector<std::string> args = {}) {
    PtyOptions options;
    options.args = std::move(args);
    options.working_directory = dir_.path();
    options.graphics = graphics_;
    session_ = std::make_unique<PtySession>(NIVOR_BINARY, options);
    wait([](const VtermScreen& s) { return shows_at(s, 1, 16, kBanner); }, "nivor's banner");
    return *session_;
  }
  void wait_text(int row, int column, std::string_view text) {
    std::string what = "\"";
    what += text;
    what += "\" at ";
    what += std::to_string(row);
    what += ",";
    what += std::to_string(column);
    wait([&](const VtermScreen& s) { return shows_at(s, row, column, text); }, what);
  }
  // Question `n` shown, the cursor in the answer field.
  void wait_question(int n) {
    const std::string text = "QUESTION " + std::to_string(n) + " OF";
    wait([&](const VtermScreen& s) {
      return shows_at(s, 3, 3, text) && s.cursor_row() == 15 && s.cursor_column() == 4;
    }, text);
  }
  void wait_end_screen() { wait_text(3, 3, "END OF THE ROUND"); }
  void set_mtime(const std::string& name, long seconds) {
    struct utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(dir_.file(name).c_str(), &times), 0);
  }
};

}  // namespace torgen::e2e
