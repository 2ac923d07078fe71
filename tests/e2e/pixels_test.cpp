// The real torgen on terminals that claim pixels: the graphics mode goes out as kitty
// graphics or sixel images (read back by the test's pixel model), the text mode as
// characters, and every way out takes the images off before the main screen comes
// back. A terminal that answers nothing gets no image at all.
#include <signal.h>
#include <sys/ioctl.h>

#include <fstream>
#include <thread>

#include "e2e/e2e_support.h"
#include "screen/font8x8.h"
#include "support/pixel_terminal.h"
#include "terminal/kitty_encoder.h"
#include "terminal/screen_picture.h"
#include "terminal/sixel_encoder.h"

namespace torgen::e2e {
namespace {

using Graphics = PtyOptions::Graphics;

constexpr std::string_view kKittyPlacement = "\x1b_Gq=2,a=p,";
constexpr std::string_view kKittyUploadAndPlacement = "\x1b_Gq=2,a=T,";
constexpr std::string_view kSixelImage = "\x1bP;1q";
constexpr std::string_view kLeave = "\x1b[?1049l";

// The cells from (row, column) on that do not show the glyphs of `text` scaled to the
// model's cell, as "row,column" each; empty when all do.
std::string glyph_differences(const test::PixelTerminal& model, int row, int column, std::string_view text) {
  std::string out;
  const int cw = model.cell_width();
  const int ch = model.cell_height();
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int c = column + static_cast<int>(k);
    const Pattern want = pack(glyph(static_cast<std::uint8_t>(text[k])));
    bool same = true;
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) {
        same = same && model.pixel((c - 1) * cw + x, (row - 1) * ch + y) == scaled_pixel(want, cw, ch, x, y);
      }
    }
    if (!same) out += std::to_string(row) + "," + std::to_string(c) + " ";
  }
  return out;
}

// Waits until `pid` is stopped: a continue sent before torgen's stop handler has
// stopped it would be lost (as a shell sends it only once it sees the stop).
void wait_stopped(pid_t pid) {
  for (int tries = 0; tries < 500; ++tries) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'T') return;
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "torgen did not stop";
}

struct WayOut {
  const char* name;
  Graphics graphics;
  bool sigterm;  // else a break (Ctrl+C) and a key at the prompt
};
void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class Pixels : public TorgenTest, public testing::WithParamInterface<WayOut> {
 protected:
  Pixels() { graphics_ = GetParam().graphics; }
  bool kitty() const { return GetParam().graphics == Graphics::kKitty; }
  std::string_view image_bytes() const { return kitty() ? kKittyPlacement : kSixelImage; }
  // Where the first image command at or after `from` starts (a kitty placement with or
  // without its upload, or a sixel image); npos when none.
  std::size_t first_image(std::string_view out, std::size_t from = 0) const {
    const std::size_t upload = kitty() ? out.find(kKittyUploadAndPlacement, from) : std::string_view::npos;
    return std::min(out.find(image_bytes(), from), upload);
  }
  // Where the last image command starts; npos when none.
  std::size_t last_image(std::string_view out) const {
    const std::size_t a = out.rfind(image_bytes());
    const std::size_t b = kitty() ? out.rfind(kKittyUploadAndPlacement) : std::string_view::npos;
    return a == std::string_view::npos ? b : b == std::string_view::npos ? a : std::max(a, b);
  }
  // Waits until the raw output holds an image command after byte `from`.
  void wait_image(std::size_t from, std::string_view what) {
    wait([&](const VtermScreen&) { return first_image(session().raw_output(), from) != std::string::npos; }, what);
  }
  std::string_view removal() const { return kitty() ? KittyEncoder::kRemove : SixelEncoder::kRemove; }
  // Waits until the raw output holds `needle` after byte `from`.
  void wait_output(std::string_view needle, std::size_t from, std::string_view what) {
    wait([&](const VtermScreen&) { return session().raw_output().find(needle, from) != std::string::npos; }, what);
  }
  // Starts torgen, names a set and waits until the entry form's images are out; the
  // size of the output before them.
  std::size_t reach_form() {
    start();
    EXPECT_EQ(first_image(session().raw_output()), std::string::npos) << "the text mode is characters";
    const std::size_t text_end = session().raw_output().size();
    type("B");
    type(key::kEnter);
    wait_image(text_end, "the entry form's images");
    session().settle(200ms);
    return text_end;
  }
};

// The entry form shows in images, the images read back cleanly, and the way out
// removes every image before it leaves the alternate screen.
TEST_P(Pixels, EntryFormInImagesAndNoImageLeftAtTheEnd) {
  const std::size_t text_end = reach_form();
  type("WHO");
  session().settle(200ms);
  // The graphics frames, from the first complete one, read back by the pixel model.
  const std::string& out = session().raw_output();
  const std::size_t first =
      out.find(kitty() ? KittyEncoder::kRemove : std::string_view("\x1b[?25l\x1b[0;97;40m\x1b[H\x1b[2J"), text_end);
  ASSERT_NE(first, std::string::npos);
  test::PixelTerminal model(10, 20);
  model.feed(std::string_view(out).substr(first));
  EXPECT_EQ(model.errors_text(), "");
  if (kitty()) {
    EXPECT_GT(model.placements(), 100u);
  } else {
    EXPECT_GT(model.lit_raster(), 1000);
  }
  // The typed letters, in the font's glyphs scaled to the cell, pixel for pixel, and
  // the cursor after them, a block drawn as pixels (the terminal's own stays hidden).
  EXPECT_EQ(glyph_differences(model, 5, 4, "WHO\xdb"), "");
  EXPECT_FALSE(model.cursor_visible());
  if (GetParam().sigterm) {
    session().signal(SIGTERM);
  } else {
    // "*Break*" and the key prompt, in images: once they are out, a key ends the run.
    type(key::kCtrlC);
    session().settle(300ms);
    int status = -1;
    for (int tries = 0; tries < 25 && status < 0; ++tries) {
      type("x");
      status = session().wait_exit(200ms);
    }
    EXPECT_EQ(status, 130);  // a run ended by a break
  }
  session().wait_exit();
  const std::size_t last = last_image(out);
  const std::size_t removed = out.rfind(removal());
  const std::size_t left = out.rfind(kLeave);
  ASSERT_NE(removed, std::string::npos) << "images never removed";
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(last, removed);
  EXPECT_LT(removed, left);
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

// A resize redraws: every image goes before the new complete frame, and before the
// notice of a terminal too small.
TEST_P(Pixels, ResizeRemovesTheImagesBeforeTheRedrawAndTheNotice) {
  reach_form();
  std::size_t before = session().raw_output().size();
  session().resize(30, 100);
  wait_image(before, "the redraw");
  const std::string& out = session().raw_output();
  EXPECT_LT(out.find(kitty() ? KittyEncoder::kRemove : std::string_view("\x1b[2J"), before),
            first_image(out, before));
  session().settle(200ms);
  before = out.size();
  session().resize(20, 70);
  wait_output("torgen needs a terminal", before, "the size notice");
  EXPECT_LT(out.find(removal(), before), out.find("torgen needs a terminal", before));
}

// A resize that changes the cell (a font zoom) re-reads it: asked again with CSI 16 t
// when the window does not tell its pixels, else taken from them; the next frame is
// drawn at the new cell, every glyph exact.
TEST_P(Pixels, ResizeWithANewCellRedrawsAtIt) {
  reach_form();
  type("WHO");
  session().settle(200ms);
  struct Zoom {
    int width;
    int height;
    int rows;  // the grid changes too (else the kernel sends no SIGWINCH)
    int columns;
    bool window_pixels;  // TIOCGWINSZ tells the pixels; else the cell size is asked
  };
  for (const Zoom zoom : {Zoom{12, 24, 26, 81, false}, Zoom{16, 32, 25, 80, true}, Zoom{10, 20, 27, 82, false}}) {
    const std::size_t before = session().raw_output().size();
    session().set_cell_size(zoom.window_pixels ? 99 : zoom.width, zoom.window_pixels ? 99 : zoom.height);
    session().resize(zoom.rows, zoom.columns, zoom.window_pixels ? zoom.columns * zoom.width : 0,
                     zoom.window_pixels ? zoom.rows * zoom.height : 0);
    wait_image(before, "the redraw");
    session().settle(300ms);
    const std::string& out = session().raw_output();
    EXPECT_EQ(out.find("\x1b[16t", before) != std::string::npos, !zoom.window_pixels);
    // The last complete frame, read back at the new cell.
    const std::size_t first =
        out.rfind(kitty() ? KittyEncoder::kRemove : std::string_view("\x1b[2J"));
    ASSERT_GT(first, before);
    test::PixelTerminal model(zoom.width, zoom.height, zoom.rows);
    model.feed(std::string_view(out).substr(first));
    EXPECT_EQ(model.errors_text(), "") << zoom.width << "x" << zoom.height;
    EXPECT_EQ(glyph_differences(model, 5, 4, "WHO"), "") << zoom.width << "x" << zoom.height;
  }
  session().signal(SIGTERM);
  session().wait_exit();
}

// A stop gives the terminal back without an image; the continue redraws them all.
TEST_P(Pixels, StopRemovesTheImagesAndContinueRedrawsThem) {
  reach_form();
  const std::size_t before = session().raw_output().size();
  session().signal(SIGTSTP);
  wait([](const VtermScreen& s) { return !s.alt_screen(); }, "the main screen back");
  const std::string& out = session().raw_output();
  const std::size_t removed = out.find(removal(), before);
  ASSERT_NE(removed, std::string::npos) << "images left on the stop";
  EXPECT_LT(removed, out.find(kLeave, before));
  EXPECT_EQ(first_image(out, before), std::string::npos);
  wait_stopped(session().pid());
  session().signal(SIGCONT);
  wait_image(before, "the images again");
  session().settle(200ms);
  test::PixelTerminal model(10, 20);
  model.feed(std::string_view(out).substr(out.rfind("\x1b[?1049h")));
  EXPECT_EQ(model.errors_text(), "");
  EXPECT_GT(kitty() ? static_cast<int>(model.placements()) : model.lit_raster(), kitty() ? 100 : 1000);
  session().signal(SIGTERM);
  session().wait_exit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, Pixels,
                         testing::Values(WayOut{"KittySigterm", Graphics::kKitty, true},
                                         WayOut{"KittyBreak", Graphics::kKitty, false},
                                         WayOut{"SixelSigterm", Graphics::kSixel, true},
                                         WayOut{"SixelBreak", Graphics::kSixel, false}),
                         [](const testing::TestParamInfo<WayOut>& p) { return std::string(p.param.name); });

// Where the terminal's parser is at the end of `bytes`, as kitty parses: in a string
// command (APC, DCS) everything up to its ST belongs to it, escape sequences too.
// Returns the offsets of `needle` that lie outside any string.
std::vector<std::size_t> outside_strings(std::string_view bytes, std::string_view needle, bool& open_at_end) {
  std::vector<std::size_t> found;
  bool in_string = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (in_string) {
      if (bytes.compare(i, 2, "\x1b\\") == 0) {
        in_string = false;
        ++i;
      }
      continue;
    }
    if (bytes.compare(i, needle.size(), needle) == 0) found.push_back(i);
    if (bytes.compare(i, 2, "\x1b_") == 0 || bytes.compare(i, 2, "\x1bP") == 0) {
      in_string = true;
      ++i;
    }
  }
  open_at_end = in_string;
  return found;
}

// On kitty, names a set without reading the terminal: the entry form's first frame
// is larger than a pty holds, so torgen waits in the middle of its write until the
// terminal reads. The size of the output before it.
std::size_t wait_in_the_middle_of_a_frame(PtySession& session) {
  session.settle(100ms);
  const std::size_t text_end = session.raw_output().size();
  session.send("B\r");
  int queued = 0;
  for (int tries = 0; tries < 100; ++tries) {
    std::this_thread::sleep_for(50ms);
    int now = 0;
    EXPECT_EQ(::ioctl(session.master_fd(), FIONREAD, &now), 0);
    if (now > 2048 && now == queued) break;
    queued = now;
  }
  EXPECT_GT(queued, 2048) << "the frame is not waiting in the pty";
  return text_end;
}

// A signal while a large kitty frame is being written (the terminal reads slowly,
// so the write waits in the middle of it): the terminal still gets everything back.
// The cut command is ended before the keyboard protocol's pop and the removal of
// the images, so that the terminal does not take them as part of it.
TEST_F(TorgenTest, SignalInTheMiddleOfAFrameEndsItsCommandFirst) {
  graphics_ = Graphics::kKitty;
  kitty_terminal_ = true;
  start();
  const std::size_t text_end = wait_in_the_middle_of_a_frame(session());
  ASSERT_FALSE(HasFailure());
  session().signal(SIGTERM);
  session().wait_exit();
  session().settle();
  const std::string_view out = std::string_view(session().raw_output()).substr(text_end);
  bool open = true;
  const std::vector<std::size_t> pops = outside_strings(out, "\x1b[<u", open);
  EXPECT_FALSE(open) << "a string command left open";
  ASSERT_EQ(pops.size(), 1u) << "the keyboard protocol popped outside any string command";
  const std::vector<std::size_t> removals = outside_strings(out, KittyEncoder::kRemove, open);
  ASSERT_FALSE(removals.empty());
  EXPECT_GT(removals.back(), pops.back()) << "the images removed after the pop";
  // Read back from the handler's removal, the last (the cut frame may hold one of its
  // own, with placements after it of images sent before): no image is left.
  test::PixelTerminal model(10, 20);
  model.feed(out.substr(removals.back()));
  EXPECT_EQ(model.images(), 0u);
  EXPECT_EQ(model.placements(), 0u);
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

// A stop in the middle of a frame: after the continue, the rest of the cut frame,
// which starts inside a command, is not written; the complete redraw follows.
TEST_F(TorgenTest, StopInTheMiddleOfAFrameWritesNoRestOfItAfterTheContinue) {
  graphics_ = Graphics::kKitty;
  kitty_terminal_ = true;
  start();
  wait_in_the_middle_of_a_frame(session());
  ASSERT_FALSE(HasFailure());
  session().signal(SIGTSTP);
  wait([](const VtermScreen& s) { return !s.alt_screen(); }, "the main screen back");
  const std::size_t stopped = session().raw_output().size();
  wait_stopped(session().pid());
  session().signal(SIGCONT);
  wait([&](const VtermScreen&) { return session().raw_output().find(KittyEncoder::kRemove, stopped) != std::string::npos; },
       "the complete redraw");
  session().settle(300ms);
  const std::string_view out = std::string_view(session().raw_output()).substr(stopped);
  bool open = true;
  EXPECT_TRUE(outside_strings(out, "\x1b\\", open).empty()) << "a string end without its start: the rest of a cut frame";
  EXPECT_FALSE(open);
  test::PixelTerminal model(10, 20);
  model.feed(out.substr(out.find(KittyEncoder::kRemove)));
  EXPECT_EQ(model.errors_text(), "");
  EXPECT_GT(model.placements(), 100u);
  session().signal(SIGTERM);
  session().wait_exit();
}

// A terminal that answers none of the graphics queries: not one image byte, ever.
TEST_F(TorgenTest, NoGraphicsNoImage) {
  start();
  name_set("B");
  type("WHO");
  wait_at(5, 4, "WHO", 5, 7);
  session().signal(SIGTERM);
  session().wait_exit();
  const std::string& out = session().raw_output();
  EXPECT_EQ(out.find("\x1b_Gq=2,a="), std::string::npos);
  EXPECT_EQ(out.find(kSixelImage), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?80h"), std::string::npos);
}

}  // namespace
}  // namespace torgen::e2e
