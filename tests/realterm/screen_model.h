// What a terminal should show, from the screen model: the authoring flow run over a
// FakeConsole with the keys the test types into the real terminal, and the model's
// screen turned into what the terminal is to display. Comparisons of a capture with
// it, with the cells that differ as a text picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "realterm/x_server.h"
#include "screen/screen_state.h"

namespace torgen::realterm {

// What the user does at one of the program's waits: Ctrl+Break, or keys typed
// (characters, 27 for Esc, 13 for Enter). On a real terminal, `paused_first` puts
// Pause and a key that ends the pause (and is swallowed) before the keys.
struct UserStep {
  std::string keys;
  bool ctrl_break = false;
  bool paused_first = false;
};

// The model after the steps: its screen as the program waits for the next key, and
// what it wrote to standard output (the bell, the reason the run ended once the
// terminal is given back). `ended`: the run ended within the steps.
struct ModelScreen {
  ScreenState state;
  std::string output;
  bool ended = false;
};

// Runs the flow in a fresh directory with the steps, one at each wait.
ModelScreen run_model(const std::vector<UserStep>& steps);

// Runs nivor's round with the command line `args` (after the program's name) and the
// steps, one at each wait, in a fresh directory holding a copy of `directory`'s sets
// (*.DAT, with their times; a directory or FIFO of that name is made again as one,
// and a set another program keeps locked is locked in the copy too);
// its screen as it waits after the last step.
ScreenState run_nivor_model(const std::string& directory, const std::vector<std::string>& args,
                            const std::vector<UserStep>& steps);

// The bytes that make a terminal show the model's screen as characters, as torgen's
// character output gives them (each cell's character and colour), written as plain
// UTF-8 text at the top left with the cursor hidden.
std::string character_picture_bytes(const ScreenState& state);

// The cell under the model's visible cursor, for masking: row and column, 1-based.
std::optional<std::pair<int, int>> cursor_cell(const ScreenState& state);

// Compares two captures of 80 x 25 cells of `cell_width` x `cell_height` pixels cell
// by cell, every pixel of a cell exactly, except the cell `skip`. Empty when they
// are the same; else a picture of the 25 rows ('.' same, 'X' differs).
std::string cell_differences(const Image& expected, const Image& seen, int cell_width, int cell_height,
                             std::optional<std::pair<int, int>> skip);

// The model's 640 x 200 plane scaled to cells of `cell_width` x `cell_height`
// pixels with nearest-neighbour steps, lit pixels `ink`, dark ones `paper`.
Image scaled_plane(const ScreenState& state, int cell_width, int cell_height, std::uint32_t ink = 0xFFFFFF,
                   std::uint32_t paper = 0);

// The first differing cell of two captures, both cells as pictures ('#' white, '.'
// black, '?' any other colour), expected beside seen.
std::string first_cell_difference(const Image& expected, const Image& seen, int cell_width, int cell_height,
                                  std::optional<std::pair<int, int>> skip);

// The top left `width` x `height` pixels of a capture.
Image crop(const Image& image, int width, int height);
// Whether every pixel of the capture outside its top left `width` x `height` is black.
bool black_outside(const Image& image, int width, int height);

// Saves a capture as a binary PPM file NAME.ppm when the environment variable
// TORGEN_SCREENSHOTS names a directory: the screenshots of the documentation, and
// "failed-TEST" for a screen that did not come.
void save_screenshot(const Image& image, const std::string& name);

}  // namespace torgen::realterm
