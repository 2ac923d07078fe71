// The fixture of the tests on real terminals.
#include "realterm/realterm_test.h"

#include <thread>

namespace torgen::realterm {

RealTerminal& RealTermTest::open(TerminalKind kind) {
  x_ = std::make_unique<XServer>();
  terminal_ = std::make_unique<RealTerminal>(*x_, kind, dir_.path());
  return *terminal_;
}

Image RealTermTest::character_reference(const ScreenState& state) {
  terminal_->print(character_picture_bytes(state));
  return terminal_->settled();
}

bool RealTermTest::shows(const Image& seen, const Image& expected, std::optional<std::pair<int, int>> skip) {
  return cell_differences(expected, seen, terminal_->cell_width(), terminal_->cell_height(), skip).empty();
}

Image RealTermTest::expect_screen(const Image& expected, std::optional<std::pair<int, int>> skip,
                                  const std::string& what) {
  bool held = false;
  Image seen = terminal_->wait_for([&](const Image& image) { return shows(image, expected, skip); }, kScreenTimeout,
                                   &held);
  if (!held) {
    const int w = terminal_->cell_width();
    const int h = terminal_->cell_height();
    ADD_FAILURE() << terminal_name(terminal_->kind()) << " does not show " << what
                  << "; the cells that differ:\n"
                  << cell_differences(expected, seen, w, h, skip) << first_cell_difference(expected, seen, w, h, skip);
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
