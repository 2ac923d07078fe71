// The fixture of the tests on real terminals.
#include "realterm/realterm_test.h"

#include <X11/keysym.h>

#include <unistd.h>

#include <thread>

#include "realterm/wayland_server.h"
#include "terminal/probe.h"

namespace torgen::realterm {

bool torgen_draws_in_terminal_colours() { return kProbeQueries.find("\x1b]4;7;?") != std::string_view::npos; }

void RealTermTest::open(TerminalKind kind, Theme theme, PixelNeed need) {
  const std::string missing = missing_for(kind);
  if (!missing.empty()) GTEST_SKIP() << missing;
  if (terminal_info(kind).wayland) {
    // 80 x 25 cells of foot's 10 x 19.
    x_ = std::make_unique<WaylandServer>(800, 475);
  } else {
    x_ = std::make_unique<XServer>();
  }
  terminal_ = std::make_unique<RealTerminal>(*x_, kind, theme, dir_.path());
  // Until torgen draws in the terminal's colours, its pixels are white on black and
  // its blank cells the terminal's colour 0: only a terminal whose colour 0 is black
  // shows the model then.
  if (need == PixelNeed::kNone || used_on(terminal_->info()) == Shown::kCharacters ||
      torgen_draws_in_terminal_colours() || terminal_->colour(0) == 0)
    return;
  if (need == PixelNeed::kOwnColours) GTEST_SKIP() << kNoTerminalColours;
  terminal_->print("\x1b]4;0;rgb:00/00/00\x1b\\");
  if (terminal_->colour(0) == 0) return;
  // The terminal does not take a colour from OSC 4 (Konsole): started anew in black.
  terminal_.reset();
  unlink(dir_.file("commands").c_str());
  unlink(dir_.file("acks").c_str());
  terminal_ = std::make_unique<RealTerminal>(*x_, kind, Theme::kBlack, dir_.path());
  if (terminal_->colour(0) != 0) GTEST_SKIP() << kNoTerminalColours << "; colour 0 cannot be made black";
}

std::uint32_t RealTermTest::ink() {
  if (!ink_) ink_ = torgen_draws_in_terminal_colours() ? terminal_->colour(7) : 0xFFFFFFu;
  return *ink_;
}

std::uint32_t RealTermTest::paper() {
  if (!paper_) paper_ = torgen_draws_in_terminal_colours() ? terminal_->colour(0) : 0u;
  return *paper_;
}

Image RealTermTest::character_reference(const ScreenState& state) {
  terminal_->print(character_picture_bytes(state));
  Image reference = terminal_->settled();
  // Taken off again, so that nothing can mistake it for what torgen shows later;
  // the terminal draws in its own time, so until it shows the change.
  terminal_->print("\x1b[H\x1b[2J\x1b[?25h");
  bool cleared = false;
  terminal_->wait_for([&](const Image& image) { return image != reference; }, kScreenTimeout, &cleared);
  if (!cleared) ADD_FAILURE() << terminal_name(terminal_->kind()) << " does not clear its screen";
  terminal_->settled();
  return reference;
}

Image RealTermTest::expected_image(const ScreenState& state) {
  if (state.mode == ScreenMode::kGraphics && used_on(terminal_->info()) != Shown::kCharacters)
    return scaled_plane(state, terminal_->cell_width(), terminal_->cell_height(), ink(), paper());
  return character_reference(state);
}

ModelScreen RealTermTest::drive(const std::vector<UserStep>& steps, std::string_view shell_text) {
  ModelScreen last;
  drive_program({}, [&](const std::vector<UserStep>& some) {
    last = run_model(some);
    return last.state;
  }, steps, {}, shell_text);
  return last;
}

std::vector<ScreenState> RealTermTest::drive_program(std::string_view command, const Model& model,
                                                     const std::vector<UserStep>& steps,
                                                     const std::vector<std::string>& names,
                                                     std::string_view shell_text, const AfterFirst& after_first) {
  // The last model run is that of all the steps.
  std::vector<ScreenState> models;
  expected_.clear();
  for (std::size_t k = 0; k <= steps.size(); ++k) {
    models.push_back(model(std::vector<UserStep>(steps.begin(), steps.begin() + static_cast<long>(k))));
    expected_.push_back(expected_image(models.back()));
  }
  auto what = [&](std::size_t k) {
    if (k < names.size()) return names[k];
    if (k == 0) return std::string(command.empty() ? "the naming screen" : "the first screen");
    return "the screen after step " + std::to_string(k) + " \"" + steps[k - 1].keys + "\"";
  };
  if (!shell_text.empty()) terminal_->print(shell_text);
  terminal_->start_torgen(command);
  screens_.clear();
  screens_.push_back(expect_screen(expected_[0], cursor_cell(models[0]), what(0)));
  if (after_first && !HasFailure()) after_first(models);
  for (std::size_t k = 0; k < steps.size() && (keep_going_ || !HasFailure()); ++k) {
    send(steps[k]);
    screens_.push_back(expect_screen(expected_[k + 1], cursor_cell(models[k + 1]), what(k + 1)));
  }
  return models;
}

void RealTermTest::expect_cursor_shown(const ModelScreen& model) {
  const auto cursor = cursor_cell(model.state);
  ASSERT_TRUE(cursor.has_value());
  ASSERT_FALSE(screens_.empty());
  EXPECT_FALSE(cell_differences(expected_.back(), screens_.back(), terminal_->cell_width(), terminal_->cell_height(),
                                std::nullopt)
                   .empty())
      << "no cursor at row " << cursor->first << ", column " << cursor->second;
}

void RealTermTest::send(const UserStep& step) {
  if (step.ctrl_break) {
    if (terminal_->info().kitty_keys) {
      terminal_->press(XK_Pause, kControl);
    } else {
      terminal_->press(XK_c, kControl);
    }
  }
  if (step.paused_first) {
    terminal_->press(XK_Pause);
    // The pause takes hold, and ends, at torgen's next poll point, as soon as it has
    // read the key; a key typed before that is swallowed with the one before it. No
    // hand types faster than this.
    std::this_thread::sleep_for(500ms);
    terminal_->type("C");
    std::this_thread::sleep_for(500ms);
  }
  // Characters in runs, each typed in one go; Enter and Esc as their keys.
  std::string run;
  for (const char c : step.keys) {
    if (c != '\r' && c != '\x1b') {
      run += c;
      continue;
    }
    terminal_->type(run);
    run.clear();
    terminal_->press(c == '\r' ? XK_Return : XK_Escape);
  }
  terminal_->type(run);
}

// Sixel gives its colours in percent: a lit pixel is the terminal's colour 7 to within
// one percent step (2.55 in 255) in each of red, green and blue. Both pictures of a
// comparison go through this, since a smoothed glyph of text in colour 7 has pixels
// that near too.
Image RealTermTest::as_lit(const Image& seen) {
  if (used_on(terminal_->info()) != Shown::kSixel || !ink_ || *ink_ == 0xFFFFFFu) return seen;
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 2 || d < -2) return false;
    }
    return true;
  };
  Image out = seen;
  for (std::uint32_t& rgb : out.rgb)
    if (near(rgb, *ink_)) rgb = *ink_;
  return out;
}

bool RealTermTest::shows(const Image& seen, const Image& expected, std::optional<std::pair<int, int>> skip) {
  return cell_differences(as_lit(expected), as_lit(seen), terminal_->cell_width(), terminal_->cell_height(), skip)
      .empty();
}

Image RealTermTest::expect_screen(const Image& expected, std::optional<std::pair<int, int>> skip,
                                  const std::string& what) {
  bool held = false;
  // After a screen that did not come, the terminal has had its time: a short wait
  // for the others.
  Image seen = terminal_->wait_for([&](const Image& image) { return shows(image, expected, skip); },
                                   HasFailure() ? kScreenTimeoutAfterFailure : kScreenTimeout, &held);
  if (!held) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '-';
    save_screenshot(seen, "failed-" + name);
    const int w = terminal_->cell_width();
    const int h = terminal_->cell_height();
    const Image lit = as_lit(seen);
    const Image want = as_lit(expected);
    ADD_FAILURE() << terminal_name(terminal_->kind()) << " does not show " << what
                  << "; the cells that differ:\n"
                  << cell_differences(want, lit, w, h, skip) << first_cell_difference(want, lit, w, h, skip);
  }
  return seen;
}

std::optional<int> RealTermTest::press_until_end(unsigned long keysym) {
  std::this_thread::sleep_for(300ms);
  for (int tries = 0; tries < 5; ++tries) {
    terminal_->press(keysym);
    if (const std::optional<int> status = terminal_->wait_torgen_end(3s)) return status;
  }
  return std::nullopt;
}

}  // namespace torgen::realterm
