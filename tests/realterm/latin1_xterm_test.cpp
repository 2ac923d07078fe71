// torgen in a real xterm whose programs talk ISO 8859-1: xterm's locale resource set
// to that encoding makes it run its programs under luit, which converts between
// their Latin-1 and xterm's UTF-8, as `xterm -en ISO-8859-1` or an ISO-8859-1 locale
// does. torgen finds that at start, draws the naming screen and the entry form in
// Latin-1 and the DEC line-drawing set, and a typed É is stored as code page 437.
#include <signal.h>

#include <stdexcept>
#include <thread>

#include "realterm/realterm_test.h"
#include "terminal/renderer.h"

// Xlib last: its macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace torgen::realterm {
namespace {

// The keys that type the Latin-1 letters of the test, put on unused key codes of the
// display server (its default map has none of them).
constexpr unsigned long kLatin1Keys[] = {XK_Eacute, XK_eacute};

// Sets the display server's resources (xterm: run programs in ISO-8859-1) and key map.
void prepare_display(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) throw std::runtime_error("cannot connect to " + name);
  const std::string resources = "XTerm*locale: ISO-8859-1\n";
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
  std::size_t next = 0;
  for (int code = last; code >= first && next < std::size(kLatin1Keys); --code) {
    bool unused = true;
    for (int i = 0; i < per_code; ++i) unused = unused && map[(code - first) * per_code + i] == NoSymbol;
    if (!unused) continue;
    // The same letter with and without Shift: a code with one letter alone would be
    // its lower case, with its capital on Shift.
    KeySym syms[2] = {kLatin1Keys[next], kLatin1Keys[next]};
    ++next;
    XChangeKeyboardMapping(display, code, 2, syms, 1);
  }
  XFree(map);
  XSync(display, False);
  XCloseDisplay(display);
  if (next < std::size(kLatin1Keys)) throw std::runtime_error("no free key codes");
}

class XtermLatin1 : public RealTermTest {
 protected:
  void open_latin1() {
    auto x = std::make_unique<XServer>();
    prepare_display(x->name());
    x_ = std::move(x);
    terminal_ = std::make_unique<RealTerminal>(*x_, TerminalKind::kXterm, Theme::kDefault, dir_.path());
  }

  // What the terminal is to show for the model's screen: the model drawn in Latin-1
  // characters as a whole, cursor hidden (its cell is not compared). The screen is
  // cleared again afterwards.
  Image latin1_reference(ScreenState state) {
    state.cursor_visible = false;
    Renderer renderer;
    renderer.set_latin1(true);
    terminal_->print(renderer.frame(state) + "\x1b[0m");
    Image reference = terminal_->settled();
    terminal_->print("\x1b[H\x1b[2J\x1b[?25h");
    bool cleared = false;
    terminal_->wait_for([&](const Image& image) { return image != reference; }, kScreenTimeout, &cleared);
    if (!cleared) ADD_FAILURE() << "xterm does not clear its screen";
    terminal_->settled();
    return reference;
  }

  // Types `text`: ASCII, and the Latin-1 letters of kLatin1Keys as their keys.
  void type_latin1(std::string_view text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0xA0) {
        terminal_->press(byte);  // a Latin-1 keysym is its byte
      } else if (c == '\r') {
        terminal_->press(XK_Return);
      } else {
        terminal_->type(std::string(1, c));
      }
    }
  }
};

TEST_F(XtermLatin1, FindsLatin1DrawsTheFormAndStoresCodePage437) {
  open_latin1();
  // The model gets the code page 437 codes of what is typed (É is 0x90).
  const std::vector<UserStep> steps = {{"ECRIT\r"}, {"QUI A \x90" "CRIT \x82t\x82"}};
  const std::vector<std::string> typed = {"ECRIT\r", "QUI A \xC9" "CRIT \xE9t\xE9"};
  std::vector<ModelScreen> models;
  std::vector<Image> expected;
  for (std::size_t k = 0; k <= steps.size(); ++k) {
    models.push_back(run_model(std::vector<UserStep>(steps.begin(), steps.begin() + static_cast<long>(k))));
    expected.push_back(latin1_reference(models.back().state));
  }
  ASSERT_EQ(models.back().state.mode, ScreenMode::kGraphics);
  terminal_->start_torgen();
  screens_.push_back(expect_screen(expected[0], cursor_cell(models[0].state), "the naming screen"));
  for (std::size_t k = 0; k < steps.size() && !HasFailure(); ++k) {
    type_latin1(typed[k]);
    screens_.push_back(expect_screen(expected[k + 1], cursor_cell(models[k + 1].state),
                                     "the screen after step " + std::to_string(k + 1)));
  }
  ASSERT_FALSE(HasFailure());
  save_screenshot(screens_.back(), "form-xterm-latin1");

  // The other fields empty, the question confirmed: the record in code page 437.
  type_latin1("\r\r\r\r\rY\r");
  const std::string want = "\"QUI A \x90" "CRIT \x82t\x82\",\"\",\"\",\"\",\"\"\r\n";
  const auto deadline = std::chrono::steady_clock::now() + kScreenTimeout;
  while (terminal().file("ECRIT.DAT") != want && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(terminal().file("ECRIT.DAT"), want);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
  // Given back as found.
  EXPECT_EQ(terminal().file("stty.after"), terminal().file("stty.before"));
}

}  // namespace
}  // namespace torgen::realterm
