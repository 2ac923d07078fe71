// The terminals of the tests on real terminals, one row each: the program and its
// Debian package, the display server it runs on, what torgen is to use there (pixels
// by which protocol, or characters; the kitty keyboard protocol or legacy keys) and
// the themes it is tried in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torgen::realterm {

enum class TerminalKind {
  kXterm,          // xterm as a VT100
  kXtermSixel,     // xterm as a VT340: sixel
  kKitty,          // kitty
  kKonsole,        // KDE's Konsole
  kMlterm,         // mlterm
  kFoot,           // foot, on Wayland
  kXfce4Terminal,  // xfce4-terminal: VTE, the engine of GNOME Terminal
  kAlacritty,      // alacritty
  kTmux,           // tmux inside xterm
  kScreen,         // GNU screen inside xterm
};

// The colours a terminal runs with: its own, the dark theme below, or a black
// background and colour 0 (for the tests of keys and ways out on a terminal whose own
// colour 0 is not black and cannot be set, while torgen's pixels are white on black).
enum class Theme { kDefault, kDark, kBlack };

// The dark theme: neither its background nor its colour 0 is black.
struct Palette {
  std::uint32_t background;
  std::uint32_t foreground;
  std::uint32_t colour0;
  std::uint32_t colour7;
  std::uint32_t colour15;
};
inline constexpr Palette kDark = {0x1E1E2E, 0xCDD6F4, 0x45475A, 0xBAC2DE, 0xA6ADC8};
inline constexpr Palette kBlack = {0x000000, 0xFFFFFF, 0x000000, 0xC0C0C0, 0xFFFFFF};

// The locale every terminal of the table runs in, whatever the tests' own: each talks
// UTF-8 with its programs (xterm, screen and VTE take the encoding from the locale;
// the test of programs in ISO 8859-1 sets xterm's own resource for luit). Debian has
// C.UTF-8 without the locales package.
inline constexpr const char* kTerminalLocale = "C.UTF-8";

// How torgen is to show its graphics mode in a terminal.
enum class Shown { kCharacters, kKitty, kSixel };

struct TerminalInfo {
  TerminalKind kind;
  const char* name;      // in messages and file names: "konsole"
  const char* test_name; // in test names: "Konsole"
  const char* package;   // the Debian package that has it
  std::vector<std::string> programs;  // what must be installed for it
  bool wayland;          // runs on the Wayland compositor, else on the X server
  Shown shown;           // what torgen is to use there
  Shown claimed;         // what the terminal's replies claim (torgen's choice before it
                         // knew terminals by name and version)
  bool kitty_keys;       // torgen is to use the kitty keyboard protocol there
  int window_rows;       // the rows of its window (torgen's screen is the top 25)
  std::vector<Theme> themes;
};

// The row of `kind`.
const TerminalInfo& terminal_info(TerminalKind kind);
// Every row.
const std::vector<TerminalInfo>& terminal_table();
// How a terminal shows in messages.
inline const char* terminal_name(TerminalKind kind) { return terminal_info(kind).name; }
// Whether torgen knows terminals by their XTVERSION and secondary device attributes
// replies (it asks for them at start), and so can use what a terminal shows right
// rather than what its replies claim.
bool torgen_knows_terminals();
// What torgen uses on the terminal: `shown` once it knows terminals, else `claimed`.
Shown used_on(const TerminalInfo& row);

// What of the terminal is not installed, as a reason to skip; "" when all is there.
std::string missing_for(TerminalKind kind);

// The command line that starts the terminal titled `title` in `theme`, running the
// shell script `shell` with the argument `directory`; configuration files it needs are
// written into `directory`.
std::vector<std::string> terminal_command(TerminalKind kind, Theme theme, const std::string& title,
                                          const std::string& shell, const std::string& directory);

// How a user changes the font size while a program runs: an escape sequence written
// to the terminal (xterm's OSC 50 with another font, mlterm's OSC 5379 with a size), or
// kitty's key for a larger font, Ctrl+Shift+=, after which kitty has fewer cells in the
// same window and the window is made the row's size again.
struct FontChange {
  std::string escape;      // written to the terminal's tty; "" for the key
  bool keeps_grid;         // the terminal resizes its window to keep its cells
};
// The terminal's way to another font size; nullptr when the tests know none.
const FontChange* font_change(TerminalKind kind);
// Whether the terminal can be found by its title (else: the one large window).
bool titled(TerminalKind kind);

}  // namespace torgen::realterm
