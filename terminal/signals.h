// The console's signals and the record they share with it.
//
// Signal handlers find what they need in one static record (g_shared), filled before
// they are installed; they use only async-signal-safe calls. On a signal whose
// default action ends the process, the terminal is given back as found (and a
// regular file on standard input set back to its first unused byte), then the
// process dies by the same signal; a stop gives the terminal back until the process
// continues; SIGINT (the break key), SIGWINCH and SIGCONT only note themselves and
// wake the console's poll through a self-pipe.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "posix/write_all.h"

#include "screen/hook.h"
#include "terminal/probe.h"

namespace torgen {

// The bytes that take the terminal over and give it back.
inline constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l";
// Leaving the screen, for each cursor shape that goes back (DECSCUSR Ps 0..6): the
// bytes are fixed, so a signal handler only picks one. The shape and the shown cursor
// come after the main screen is back, so that a terminal that restores its cursor
// with the main screen (libvterm does, shape included) ends with them too.
inline constexpr std::array<std::string_view, 7> kLeaveScreen = {
    "\x1b[0m\x1b[?1049l\x1b[0 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[1 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[2 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[3 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[4 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[5 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[6 q\x1b[?25h",
};
inline constexpr std::string_view kPushKitty = "\x1b[>1u";
inline constexpr std::string_view kPopKitty = "\x1b[<u";

// What the signal handlers share with the console, one record for the process.
struct SignalShared {
  int tty_fd = -1;       // the terminal whose settings are changed, or -1
  int screen_fd = -1;    // standard output when it is the terminal, or -1
  int wake_fd = -1;      // the write end of the self-pipe
  termios found{};       // the terminal's settings at start
  termios raw{};         // its settings while torgen runs
  std::atomic<bool> termios_taken{false};  // `raw` is in effect
  std::atomic<bool> screen_taken{false};   // alternate screen entered, cursor hidden
  std::atomic<bool> kitty_pushed{false};   // keyboard protocol flags pushed
  std::atomic<bool> in_frame{false};       // write_frame is writing: a string may be open
  std::atomic<bool> frame_cut{false};      // a handler ended the frame being written
  bool kitty_wanted = false;               // the terminal has the keyboard protocol
  std::atomic<int> found_shape{0};         // the cursor shape to give back (DECSCUSR Ps)
  std::atomic<PixelProtocol> pixels{PixelProtocol::kNone};  // whose images to take off
  std::atomic<bool> latin1{false};         // the terminal is Latin-1: ASCII goes back into G0
  std::atomic<KeyWatcher*> watcher{nullptr};
  std::atomic<bool> interrupted{false};    // SIGINT since read_input_byte last looked
  std::atomic<bool> resized{false};        // SIGWINCH
  std::atomic<bool> continued{false};      // SIGCONT
  std::atomic<bool> woken{false};          // a byte may wait in the self-pipe
  // Bytes of a regular file on standard input read in a block and not yet used: the
  // offset goes back by that many at every end.
  std::atomic<std::size_t> input_unread{0};
  std::array<struct sigaction, NSIG> found_action{};
  std::array<bool, NSIG> installed{};
};

extern SignalShared g_shared;

// What install_signals found and changed, for restore_signals.
struct SignalsFound {
  sigset_t mask{};  // the signal mask at start
  stack_t stack{};  // the alternate signal stack found, when ours replaced it
  bool stack_installed = false;
};

// Writes a frame (or any bytes holding string commands) to standard output as
// write_all does, so that a signal handler giving the terminal back can end a
// string command the write is in the middle of: it writes ST first, and the rest of
// the frame, which would start inside a command, is not written after it.
bool write_frame(std::string_view bytes);
// Gives the terminal back as found: settings, keyboard protocol, main screen, cursor.
// Keys typed for torgen and not read are dropped, so they do not reach the shell
// (in the keyboard protocol's encoding, too); with `keep_typeahead` (the hand-off)
// nothing is dropped: what was typed after the key that started the next program is
// that program's input. Async-signal-safe; does only what is still to be undone.
void give_back_terminal(bool keep_typeahead = false);
// Sets the offset of a regular file on standard input back to the first byte torgen
// did not use, so that whoever reads it next (the quiz program, the shell) reads on
// from there. Async-signal-safe; once.
void give_back_input();
// Forgets what an earlier console of this process left in the shared record.
void reset_shared();
// Installs the console's signal handlers: SIGINT always; with a terminal (`tty`)
// also stop, continue, the ending signals and the faults; SIGWINCH when the picture
// goes to one. SIGXFSZ is ignored in every mode, so that a write past the file size
// limit fails with EFBIG (the set file's "Disk full") instead of ending the run.
void install_signals(bool tty, bool picture, SignalsFound& found);
// Gives back every disposition installed, the alternate signal stack and, last, the
// signal mask found.
void restore_signals(SignalsFound& found);

}  // namespace torgen
