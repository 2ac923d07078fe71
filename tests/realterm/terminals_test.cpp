// torgen on every terminal of the table (terminals.h), in the terminal's own colours
// and in a dark theme: the naming screen and the entry form are what the model
// shows, as pixels (the plane scaled to the cell, lit pixels in the terminal's colour
// 7 on its colour 0) or as characters (what torgen's character output gives, shown by
// the same terminal); typed keys arrive as the keys they are; and the replies to
// torgen's start-up queries, with what each pixel protocol really shows there.
#include <signal.h>

#include <iostream>

#include "realterm/realterm_test.h"
#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"

namespace torgen::realterm {
namespace {

struct TerminalCase {
  TerminalKind kind;
  Theme theme;
};

[[maybe_unused]] void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << terminal_name(c.kind) << (c.theme == Theme::kDark ? " dark" : "");
}

std::string case_name(const testing::TestParamInfo<TerminalCase>& p) {
  return std::string(terminal_info(p.param.kind).test_name) + (p.param.theme == Theme::kDark ? "Dark" : "");
}

// Every terminal in every theme of its row; with `default_only`, in its own colours only.
std::vector<TerminalCase> cases(bool default_only) {
  std::vector<TerminalCase> out;
  for (const TerminalInfo& row : terminal_table())
    for (const Theme theme : row.themes)
      if (!default_only || theme == Theme::kDefault) out.push_back({row.kind, theme});
  return out;
}

std::string theme_suffix(Theme theme) { return theme == Theme::kDark ? "-dark" : ""; }

int count_black(const Image& image) {
  int black = 0;
  for (const std::uint32_t rgb : image.rgb) black += rgb == 0 ? 1 : 0;
  return black;
}

class Screens : public RealTermTest, public testing::WithParamInterface<TerminalCase> {};

TEST_P(Screens, NamingScreenAndEntryFormAreTheModels) {
  open(GetParam().kind, GetParam().theme, PixelNeed::kOwnColours);
  if (IsSkipped()) return;
  const ModelScreen verse = drive(kToTheVerse);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(verse.state.mode, ScreenMode::kGraphics);
  const std::string name = terminal_name(GetParam().kind) + theme_suffix(GetParam().theme);
  save_screenshot(screens_.front(), "naming-" + name);
  save_screenshot(screens_.back(), "form-" + name);
  // The graphics mode's steady cursor stands in its cell.
  expect_cursor_shown(verse);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

// In a theme without black, the form has no black pixel; in pixels, a cell that holds
// an image shows the background of a blank cell (the terminal's colour 0, as torgen's
// text is on SGR 40), and a lit pixel is the terminal's colour 7.
TEST_P(Screens, FormIsInTheTerminalsOwnColours) {
  const TerminalInfo& row = terminal_info(GetParam().kind);
  if (used_on(row) != Shown::kCharacters && !torgen_draws_in_terminal_colours()) GTEST_SKIP() << kNoTerminalColours;
  open(GetParam().kind, GetParam().theme, PixelNeed::kOwnColours);
  if (IsSkipped()) return;
  const std::uint32_t colour0 = terminal().colour(0);
  const std::uint32_t colour7 = terminal().colour(7);
  const ModelScreen verse = drive(kToTheVerse);
  ASSERT_FALSE(HasFailure());
  const Image& form = screens_.back();
  if (GetParam().theme == Theme::kDark) {
    EXPECT_EQ(count_black(form), 0) << "pure black pixels in a theme without black";
  }
  if (used_on(row) != Shown::kCharacters) {
    const Image wanted = scaled_plane(verse.state, terminal().cell_width(), terminal().cell_height(), colour7, colour0);
    EXPECT_TRUE(shows(form, wanted, cursor_cell(verse.state)))
        << "the form is not colour 7 on colour 0; the cells that differ:\n"
        << cell_differences(wanted, form, terminal().cell_width(), terminal().cell_height(), cursor_cell(verse.state));
  }
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

INSTANTIATE_TEST_SUITE_P(Terminals, Screens, testing::ValuesIn(cases(false)), case_name);

class Keys : public RealTermTest, public testing::WithParamInterface<TerminalCase> {};

// Esc blanks the line. With the kitty keyboard protocol it does so at once even when
// the next key follows straight away; with legacy keys a lone Esc is Esc once no key
// follows it within a moment (ESC X would be Alt+X).
TEST_P(Keys, EscBlanksTheLineAndTheNextKeyIsTyped) {
  open(GetParam().kind, GetParam().theme);
  if (IsSkipped()) return;
  if (terminal().info().kitty_keys) {
    drive({{"ABC"}, {"\x1bX"}});
  } else {
    drive({{"ABC"}, {"\x1b"}, {"X"}});
  }
}

// Ctrl+Break (Ctrl+Pause with the kitty keyboard protocol, else Ctrl+C) breaks the
// run with "*Break*" and the key prompt, and the key ends it.
TEST_P(Keys, BreakShowsTheKeyPromptAndEnds) {
  open(GetParam().kind, GetParam().theme);
  if (IsSkipped()) return;
  drive({{"PART"}, {"", /*ctrl_break=*/true}});
  EXPECT_EQ(press_until_end('x'), 130);
  EXPECT_EQ(terminal().file("stty.after"), terminal().file("stty.before"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, Keys, testing::ValuesIn(cases(true)), case_name);

class Replies : public RealTermTest, public testing::WithParamInterface<TerminalCase> {};

// What the terminal answers to torgen's start-up queries, for the record (the test's
// output and its XML property "replies"); every terminal answers the primary device
// attributes request that ends torgen's wait.
TEST_P(Replies, TerminalAnswersThePrimaryDeviceAttributes) {
  open(GetParam().kind, GetParam().theme, PixelNeed::kNone);
  if (IsSkipped()) return;
  const std::string replies = terminal().replies();
  std::cout << terminal_name(GetParam().kind) << " replies:\n" << replies;
  RecordProperty("replies", replies);
  EXPECT_NE(replies.find("\\e[?"), std::string::npos) << replies;
}

INSTANTIATE_TEST_SUITE_P(Terminals, Replies, testing::ValuesIn(cases(true)), case_name);

// Each pixel protocol a terminal claims, tried there: the encoder's frame of the entry
// form printed as it is, and what the terminal shows compared with the plane scaled
// to its cell (the encoders draw white on black). The protocol torgen uses there, or
// the one the terminal's replies claim, shows it exactly; the result of another goes to
// the output, for the record.
struct ProtocolCase {
  TerminalKind kind;
  Shown protocol;
};

[[maybe_unused]] void PrintTo(const ProtocolCase& c, std::ostream* os) {
  *os << terminal_name(c.kind) << (c.protocol == Shown::kKitty ? " kitty" : " sixel");
}

class Protocols : public RealTermTest, public testing::WithParamInterface<ProtocolCase> {};

TEST_P(Protocols, EncodersFrameShowsThePlane) {
  const ProtocolCase& c = GetParam();
  open(c.kind, Theme::kDefault, PixelNeed::kNone);
  if (IsSkipped()) return;
  const ModelScreen form = run_model(kToTheVerse);
  const int w = terminal().cell_width();
  const int h = terminal().cell_height();
  const std::uint32_t colour0 = terminal().colour(0);  // before the frame: it clears the screen
  std::string bytes = "\x1b[?25l";
  if (c.protocol == Shown::kKitty) {
    KittyEncoder encoder(w, h);
    bytes += encoder.frame(form.state);
  } else {
    SixelEncoder encoder(w, h);
    encoder.set_terminal_rows(terminal().info().window_rows);
    bytes += encoder.frame(form.state);
  }
  terminal().print(bytes);
  // The encoders' images are white on black, or white on the cell's own background; a
  // cell that is all dark may get no image and show the terminal's colour 0 (kitty) or
  // be painted black (sixel): only the cells with lit pixels are compared, which shows
  // placement and scale.
  const Image plane = scaled_plane(form.state, w, h);
  auto wanted_for = [&](const Image& seen) {
    Image wanted = plane;
    // A dark pixel may be black or, in a transparent image, the cell's colour 0.
    for (std::size_t k = 0; k < wanted.rgb.size(); ++k)
      if (wanted.rgb[k] == 0 && seen.rgb[k] == colour0) wanted.rgb[k] = colour0;
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        bool dark = true;
        for (int y = 0; y < 8 && dark; ++y)
          for (int x = 0; x < 8 && dark; ++x) dark = !form.state.pixel(column * 8 + x, row * 8 + y);
        if (!dark) continue;
        for (int y = row * h; y < (row + 1) * h; ++y)
          for (int x = column * w; x < (column + 1) * w; ++x)
            wanted.rgb[static_cast<std::size_t>(y * wanted.width + x)] = seen.at(x, y);
      }
    }
    return wanted;
  };
  const auto cursor = cursor_cell(form.state);
  bool held = false;
  const Image seen =
      terminal().wait_for([&](const Image& image) { return shows(image, wanted_for(image), cursor); }, 5s, &held);
  const Image wanted = wanted_for(seen);
  const std::string name = std::string(terminal_name(c.kind)) + (c.protocol == Shown::kKitty ? "-kitty" : "-sixel");
  save_screenshot(seen, "protocol-" + name);
  const std::string differences = cell_differences(wanted, seen, w, h, cursor);
  std::cout << name << ": " << (held ? "exact" : "differs; the cells that differ:\n" + differences);
  if (terminal().info().shown == c.protocol || terminal().info().claimed == c.protocol) {
    EXPECT_TRUE(held) << name << " does not show the plane; the cells that differ:\n"
                      << differences << first_cell_difference(wanted, seen, w, h, cursor);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Protocols,
                         testing::Values(ProtocolCase{TerminalKind::kKitty, Shown::kKitty},
                                         ProtocolCase{TerminalKind::kXtermSixel, Shown::kSixel},
                                         ProtocolCase{TerminalKind::kKonsole, Shown::kKitty},
                                         ProtocolCase{TerminalKind::kKonsole, Shown::kSixel},
                                         ProtocolCase{TerminalKind::kMlterm, Shown::kSixel},
                                         ProtocolCase{TerminalKind::kFoot, Shown::kSixel}),
                         [](const testing::TestParamInfo<ProtocolCase>& p) {
                           return std::string(terminal_info(p.param.kind).test_name) +
                                  (p.param.protocol == Shown::kKitty ? "Kitty" : "Sixel");
                         });

}  // namespace
}  // namespace torgen::realterm
