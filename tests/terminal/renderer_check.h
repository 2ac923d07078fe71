// Helpers for the renderer tests: a renderer whose frames go into a libvterm
// terminal, and a check of the bytes it sends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/renderer.h"
#include "screen/screen_state.h"
#include "support/vterm_screen.h"

namespace torgen::test {

// A renderer and the terminal that shows its frames: UTF-8, or with `latin1` a
// terminal whose character set is Latin-1 and a renderer that writes for it.
struct RenderedTerminal {
  Renderer renderer;
  VtermScreen terminal;
  std::string last;  // the last frame's bytes

  explicit RenderedTerminal(bool latin1 = false) : terminal(25, 80, latin1) { renderer.set_latin1(latin1); }

  // Sends one frame of `state` to the terminal.
  const std::string& show(const ScreenState& state) {
    last = renderer.frame(state);
    terminal.feed(last);
    return last;
  }
};

// Whether `bytes` is UTF-8 made of printable characters and escape sequences only:
// no C0 or C1 control character, no DEL, nothing malformed. With `latin1`: one byte a
// character instead (0x20..0x7E, 0xA0..0xFF), and the only character set
// designations the DEC special graphics set and ASCII (ESC ( 0, ESC ( B).
inline testing::AssertionResult only_text_and_escapes(std::string_view bytes, bool latin1 = false) {
  std::size_t i = 0;
  const auto fail = [&](const char* what) {
    return testing::AssertionFailure() << what << " at byte " << i << " of " << bytes.size();
  };
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {  // ESC: CSI parameters up to a final byte, a designation, or one more byte
      if (++i >= bytes.size()) return fail("cut escape");
      if (bytes[i] == '(') {
        if (++i >= bytes.size() || (bytes[i] != '0' && bytes[i] != 'B')) return fail("bad designation");
      } else if (bytes[i] == '[') {
        ++i;
        while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) < 0x40 ||
                                    static_cast<unsigned char>(bytes[i]) > 0x7E)) {
          if (static_cast<unsigned char>(bytes[i]) < 0x20) return fail("control byte inside CSI");
          ++i;
        }
        if (i >= bytes.size()) return fail("cut CSI");
      }
      ++i;
      continue;
    }
    if (latin1) {
      if (b < 0x20 || (b >= 0x7F && b < 0xA0)) return fail("control byte");
      ++i;
      continue;
    }
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return fail("bad UTF-8");
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return fail("bad UTF-8 continuation");
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return fail("control character");
    i += n;
  }
  return testing::AssertionSuccess();
}

// Rows row1..row2 of the terminal, each with trailing blanks removed, joined by '\n'.
inline std::string rows(const VtermScreen& t, int row1, int row2) {
  std::string out;
  for (int r = row1; r <= row2; ++r) {
    if (r > row1) out += '\n';
    out += t.row_text(r);
  }
  return out;
}

}  // namespace torgen::test
