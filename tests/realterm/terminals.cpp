// The terminals of the tests on real terminals and how each is started.
#include "realterm/terminals.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "realterm/wayland_server.h"
#include "terminal/probe.h"

namespace torgen::realterm {

namespace {

// The bitmap font of 10 x 20 pixels with the whole of Unicode's box drawing.
constexpr const char* kXtermFont = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1";

std::string hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

// "r,g,b" in decimal, as Konsole's colour schemes write a colour.
std::string decimal(std::uint32_t rgb) {
  return std::to_string(rgb >> 16) + "," + std::to_string((rgb >> 8) & 0xFF) + "," + std::to_string(rgb & 0xFF);
}

void write(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The colours of a theme other than the terminal's own.
const Palette& palette(Theme theme) { return theme == Theme::kBlack ? kBlack : kDark; }

void make_dirs(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    mkdir(path.substr(0, at).c_str(), 0700);
  mkdir(path.c_str(), 0700);
}

// xterm with the 10x20 font, its own colours or the theme's, no scroll bar, no
// blinking, no bell; as a VT340 with sixel, else as a VT100.
std::vector<std::string> xterm_command(bool sixel, int rows, Theme theme, const std::string& title) {
  const Palette& p = palette(theme);
  std::vector<std::string> args = {"xterm", "-T", title, "-geometry", "80x" + std::to_string(rows) + "+0+0",
                                   "-b", "0", "+sb", "-u8", "-fn", kXtermFont,
                                   "-xrm", "XTerm*allowFontOps: true",
                                   "-xrm", "XTerm*renderFont: false",
                                   "-xrm", "XTerm*cursorBlink: false",
                                   "-xrm", "XTerm*visualBell: false",
                                   "-xrm", "XTerm*bellIsUrgent: false"};
  if (theme != Theme::kDefault) {
    args.insert(args.end(), {"-bg", hex(p.background), "-fg", hex(p.foreground), "-xrm",
                             "XTerm*color0: " + hex(p.colour0), "-xrm", "XTerm*color7: " + hex(p.colour7),
                             "-xrm", "XTerm*color15: " + hex(p.colour15)});
  }
  if (sixel) {
    args.insert(args.end(), {"-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                             "XTerm*numColorRegisters: 256"});
  } else {
    args.insert(args.end(), {"-ti", "vt100", "-xrm", "XTerm*decTerminalID: vt100"});
  }
  args.insert(args.end(), {"-e"});
  return args;
}

std::vector<std::string> with_shell(std::vector<std::string> args, const std::string& shell,
                                    const std::string& directory) {
  args.insert(args.end(), {"/bin/sh", shell, directory});
  return args;
}

// Konsole: a profile of its own (DejaVu Sans Mono 12, 80 x 25, no margin, no scroll
// bar, no blinking, no size hint over the text after a resize) with
// the built-in default scheme (Breeze) or the theme as a colour scheme.
std::vector<std::string> konsole_command(Theme theme, const std::string& directory) {
  const Palette& p = palette(theme);
  const std::string data = directory + "/home/.local/share/konsole";
  make_dirs(data);
  std::string profile =
      "[General]\nName=torgen\nParent=FALLBACK/\nTerminalColumns=80\nTerminalRows=25\nTerminalMargin=0\n"
      "TerminalCenter=false\nShowTerminalSizeHint=false\n\n[Scrolling]\nScrollBarPosition=2\n\n[Terminal Features]\n"
      "BlinkingCursorEnabled=false\nBlinkingTextEnabled=false\n\n[Appearance]\n"
      "Font=DejaVu Sans Mono,12,-1,5,50,0,0,0,0,0\n";
  if (theme != Theme::kDefault) {
    profile += "ColorScheme=TorgenTheme\n";
    std::string scheme = "[General]\nDescription=Torgen\nOpacity=1\n\n";
    scheme += "[Background]\nColor=" + decimal(p.background) + "\n\n";
    scheme += "[BackgroundIntense]\nColor=" + decimal(p.background) + "\n\n";
    scheme += "[Foreground]\nColor=" + decimal(p.foreground) + "\n\n";
    scheme += "[ForegroundIntense]\nColor=" + decimal(p.foreground) + "\n\n";
    // Konsole's Breeze colours 1 to 6, the theme's 0 and 7.
    const std::uint32_t normal[8] = {p.colour0, 0xED1515, 0x11D116, 0xF67400,
                                     0x1D99F3, 0x9B59B6, 0x1ABC9C, p.colour7};
    for (int k = 0; k < 8; ++k) {
      scheme += "[Color" + std::to_string(k) + "]\nColor=" + decimal(normal[k]) + "\n\n";
      scheme += "[Color" + std::to_string(k) + "Intense]\nColor=" +
                decimal(k == 7 ? p.colour15 : normal[k]) + "\n\n";
      scheme += "[Color" + std::to_string(k) + "Faint]\nColor=" + decimal(normal[k]) + "\n\n";
    }
    write(data + "/TorgenTheme.colorscheme", scheme);
  }
  write(data + "/torgen.profile", profile);
  return {"konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--notransparency", "--profile", "torgen",
          "-e"};
}

// mlterm: 80 x 25, no scroll bar, no bell; the theme through its colour file.
std::vector<std::string> mlterm_command(Theme theme, const std::string& title, const std::string& directory) {
  const Palette& p = palette(theme);
  const std::string config = directory + "/home/.mlterm";
  make_dirs(config);
  std::vector<std::string> args = {"mlterm", "-T", title, "-g", "80x" + std::to_string(terminal_info(TerminalKind::kMlterm).window_rows) + "+0+0", "--sb=false", "--bel=none",
                                   "--blink=false"};
  if (theme != Theme::kDefault) {
    write(config + "/color", "black=" + hex(p.colour0) + "\nwhite=" + hex(p.colour7) +
                                 "\nhl_white=" + hex(p.colour15) + "\n");
    args.insert(args.end(), {"--bg", hex(p.background), "--fg", hex(p.foreground)});
  }
  args.emplace_back("-e");
  return args;
}

// foot: DejaVu Sans Mono at 12 points (cells of 10 x 19), filling the compositor's
// output of 80 x 25 cells; the theme through its configuration file.
std::vector<std::string> foot_command(Theme theme, const std::string& title, const std::string& directory) {
  const Palette& p = palette(theme);
  std::string config = "[main]\nfont=DejaVu Sans Mono:size=12\ndpi-aware=no\npad=0x0\n\n[cursor]\nblink=no\n";
  if (theme != Theme::kDefault) {
    auto bare = [](std::uint32_t rgb) { return hex(rgb).substr(1); };
    config += "\n[colors]\nbackground=" + bare(p.background) + "\nforeground=" + bare(p.foreground) +
              "\nregular0=" + bare(p.colour0) + "\nregular7=" + bare(p.colour7) +
              "\nbright7=" + bare(p.colour15) + "\n";
  }
  write(directory + "/foot.ini", config);
  return {"foot", "--config", directory + "/foot.ini", "--title", title, "--window-size-chars=80x25"};
}

// xfce4-terminal: its own process, DejaVu Sans Mono 12, 80 x 25, no bars, no blinking;
// the theme through its configuration file (its default palette but colours 0 and 7).
std::vector<std::string> xfce4_terminal_command(Theme theme, const std::string& title,
                                                const std::string& directory) {
  const Palette& p = palette(theme);
  const std::string config = directory + "/home/.config/xfce4/terminal";
  make_dirs(config);
  std::string rc = "[Configuration]\nMiscCursorBlinks=FALSE\nMiscBell=FALSE\nMiscConfirmClose=FALSE\n"
                   "ScrollingBar=TERMINAL_SCROLLBAR_NONE\nMiscMenubarDefault=FALSE\nMiscToolbarDefault=FALSE\n"
                   "MiscBordersDefault=FALSE\nTitleMode=TERMINAL_TITLE_HIDE\n";
  if (theme != Theme::kDefault) {
    rc += "ColorUseTheme=FALSE\nColorBackground=" + hex(p.background) + "\nColorForeground=" +
          hex(p.foreground) + "\nColorPalette=" + hex(p.colour0) +
          ";#aa0000;#00aa00;#aa5500;#0000aa;#aa00aa;#00aaaa;" + hex(p.colour7) +
          ";#555555;#ff5555;#55ff55;#ffff55;#5555ff;#ff55ff;#55ffff;" + hex(p.colour15) + "\n";
  }
  write(config + "/terminalrc", rc);
  return {"xfce4-terminal", "--disable-server", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar",
          "--geometry=80x25+0+0", "--font=DejaVu Sans Mono 12", "--dynamic-title-mode=none", "-T", title, "-x"};
}

// alacritty: DejaVu Sans Mono 12, 80 x 25, no padding; the theme in its configuration.
std::vector<std::string> alacritty_command(Theme theme, const std::string& title, const std::string& directory) {
  const Palette& p = palette(theme);
  std::string config = "window:\n  dimensions: {columns: 80, lines: 25}\n  padding: {x: 0, y: 0}\n"
                       "  position: {x: 0, y: 0}\nfont:\n  normal: {family: DejaVu Sans Mono}\n  size: 12\n"
                       "cursor:\n  style: {blinking: Never}\n";
  if (theme != Theme::kDefault) {
    config += "colors:\n  primary: {background: '" + hex(p.background) + "', foreground: '" +
              hex(p.foreground) + "'}\n  normal: {black: '" + hex(p.colour0) + "', white: '" +
              hex(p.colour7) + "'}\n  bright: {white: '" + hex(p.colour15) + "'}\n";
  }
  write(directory + "/alacritty.yml", config);
  return {"alacritty", "--config-file", directory + "/alacritty.yml", "--title", title, "-e"};
}

const std::vector<Theme> kBoth = {Theme::kDefault, Theme::kDark};

}  // namespace

const std::vector<TerminalInfo>& terminal_table() {
  static const std::vector<TerminalInfo> table = {
      // kind, name, test name, package, programs, Wayland, what torgen is to use,
      // what the replies claim, kitty keys, window rows, themes
      {TerminalKind::kXterm, "xterm", "Xterm", "xterm", {"xterm"}, false, Shown::kCharacters, Shown::kCharacters,
       false, 25, kBoth},
      {TerminalKind::kXtermSixel, "xterm-vt340", "XtermVt340", "xterm", {"xterm"}, false, Shown::kSixel,
       Shown::kSixel, false, 26, kBoth},
      {TerminalKind::kKitty, "kitty", "Kitty", "kitty", {"kitty"}, false, Shown::kKitty, Shown::kKitty, true, 25,
       kBoth},
      // Konsole 22.12: its kitty images are placed and scaled exactly and its sixel shows
      // nothing, but it answers OSC 4 ; 7 ; ? with its built-in colour 7 (#b2b2b2), not
      // its scheme's (Breeze #fcfcfc): lit pixels would not be colour 7. Characters are.
      {TerminalKind::kKonsole, "konsole", "Konsole", "konsole", {"konsole"}, false, Shown::kCharacters,
       Shown::kKitty, false, 25, kBoth},
      // mlterm, like xterm, paints no sixel image in its last row without scrolling.
      {TerminalKind::kMlterm, "mlterm", "Mlterm", "mlterm", {"mlterm"}, false, Shown::kSixel, Shown::kSixel, false,
       26, kBoth},
      // foot 1.13 shows sixel exactly in a still picture, but keeps an older image's lit
      // pixels where a newer transparent one covers erased cells when it draws between
      // two writes (the disk prompts overlap): characters.
      {TerminalKind::kFoot, "foot", "Foot", "foot", {"foot"}, true, Shown::kCharacters, Shown::kSixel, true, 25,
       kBoth},
      {TerminalKind::kXfce4Terminal, "xfce4-terminal", "Xfce4Terminal", "xfce4-terminal", {"xfce4-terminal"}, false,
       Shown::kCharacters, Shown::kCharacters, false, 25, kBoth},
      {TerminalKind::kAlacritty, "alacritty", "Alacritty", "alacritty", {"alacritty"}, false, Shown::kCharacters,
       Shown::kCharacters, false, 25, kBoth},
      {TerminalKind::kTmux, "tmux", "Tmux", "tmux", {"tmux", "xterm"}, false, Shown::kCharacters,
       Shown::kCharacters, false, 25, kBoth},
      {TerminalKind::kScreen, "screen", "Screen", "screen", {"screen", "xterm"}, false, Shown::kCharacters,
       Shown::kCharacters, false, 25, kBoth},
  };
  return table;
}

const TerminalInfo& terminal_info(TerminalKind kind) {
  for (const TerminalInfo& row : terminal_table())
    if (row.kind == kind) return row;
  throw std::logic_error("a terminal without a row");
}

std::string missing_for(TerminalKind kind) {
  const TerminalInfo& row = terminal_info(kind);
  for (const std::string& program : row.programs)
    if (!on_path(program)) return program + " is not installed (Debian package " + row.package + ")";
  if (row.wayland) {
    const std::string missing = WaylandServer::missing_program();
    if (!missing.empty()) return missing + " is not installed: no Wayland compositor for " + row.name;
  }
  return "";
}

bool torgen_knows_terminals() { return kProbeQueries.find("\x1b[>q") != std::string_view::npos; }

Shown used_on(const TerminalInfo& row) { return torgen_knows_terminals() ? row.shown : row.claimed; }

bool titled(TerminalKind kind) { return kind != TerminalKind::kKonsole; }

const FontChange* font_change(TerminalKind kind) {
  // xterm: the next smaller bitmap font of the family (none is larger with box drawing),
  // 9 x 18, a cell that is no multiple of 8 wide; mlterm: 20 points (cells of 12 x 23
  // from 10 x 19); kitty: 2 points more (11 x 23 from 10 x 19).
  static const FontChange xterm = {"\x1b]50;-misc-fixed-medium-r-normal--18-120-100-100-c-90-iso10646-1\a", true};
  static const FontChange mlterm = {"\x1b]5379;fontsize=20\a", true};
  static const FontChange kitty = {"", false};
  switch (kind) {
    case TerminalKind::kXterm:
    case TerminalKind::kXtermSixel: return &xterm;
    case TerminalKind::kMlterm: return &mlterm;
    case TerminalKind::kKitty: return &kitty;
    default: return nullptr;
  }
}

std::vector<std::string> terminal_command(TerminalKind kind, Theme theme, const std::string& title,
                                          const std::string& shell, const std::string& directory) {
  switch (kind) {
    case TerminalKind::kXterm:
    case TerminalKind::kXtermSixel: {
      const TerminalInfo& row = terminal_info(kind);
      return with_shell(xterm_command(kind == TerminalKind::kXtermSixel, row.window_rows, theme, title), shell,
                        directory);
    }
    case TerminalKind::kKitty: {
      const Palette& p = palette(theme);
      std::vector<std::string> args = {"kitty", "--config", std::string(TORGEN_SOURCE_DIR) +
                                       "/tests/realterm/kitty.conf", "--title", title, "--class", "torgen-realterm",
                                       "--directory", directory};
      if (theme != Theme::kDefault) {
        args.insert(args.end(), {"-o", "background=" + hex(p.background), "-o",
                                 "foreground=" + hex(p.foreground), "-o", "color0=" + hex(p.colour0), "-o",
                                 "color7=" + hex(p.colour7), "-o", "color15=" + hex(p.colour15)});
      }
      return with_shell(args, shell, directory);
    }
    case TerminalKind::kKonsole: return with_shell(konsole_command(theme, directory), shell, directory);
    case TerminalKind::kMlterm: return with_shell(mlterm_command(theme, title, directory), shell, directory);
    case TerminalKind::kFoot: return with_shell(foot_command(theme, title, directory), shell, directory);
    case TerminalKind::kXfce4Terminal:
      return with_shell(xfce4_terminal_command(theme, title, directory), shell, directory);
    case TerminalKind::kAlacritty: return with_shell(alacritty_command(theme, title, directory), shell, directory);
    case TerminalKind::kTmux: {
      // tmux's own settings but the status line, so that torgen has the 25 rows, and
      // a session that ends with its terminal rather than staying on, detached.
      write(directory + "/tmux.conf", "set -g status off\nset -g destroy-unattached on\n");
      std::vector<std::string> args = xterm_command(false, 25, theme, title);
      args.insert(args.end(), {"tmux", "-f", directory + "/tmux.conf", "new-session"});
      return with_shell(args, shell, directory);
    }
    case TerminalKind::kScreen: {
      // screen's own settings but the start-up message that waits for a key, and with
      // the alternate screen (off by default: the last screen of every full-screen
      // program then stays when it ends); a session that ends with its terminal
      // rather than staying on, detached.
      write(directory + "/screenrc", "startup_message off\naltscreen on\nautodetach off\n");
      std::vector<std::string> args = xterm_command(false, 25, theme, title);
      args.insert(args.end(), {"screen", "-c", directory + "/screenrc"});
      return with_shell(args, shell, directory);
    }
  }
  throw std::logic_error("a terminal without a command");
}

}  // namespace torgen::realterm
