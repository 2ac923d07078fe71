// Every screen of torgen and of nivor in each terminal where torgen draws pixels
// (kitty, xterm as a VT340, mlterm), in the terminal's test font and after its font
// size is changed while the program runs: a table of journeys through the programs, each
// driven in one terminal session, and every screen on the way compared with the
// model's, pixel for pixel, at the terminal's cell of the moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

using e2e::write_file;

// One screen of a journey: the keys that lead to it and what it is.
struct Stop {
  UserStep keys;
  const char* what;
};

// A run of a program from its start, each screen on the way compared.
struct Journey {
  const char* name;   // in test names
  bool nivor;         // nivor, else torgen
  const char* first;  // what the first screen is
  std::vector<Stop> stops;
  // The files in the working directory first; the descriptors that hold a lock on
  // one for the test's time.
  std::vector<int> (*setup)(const e2e::TempDir&);
};

std::vector<int> no_files(const e2e::TempDir&) { return {}; }

// Three sets and a directory named like a set: the older ones first, so that the
// chooser lists QUIZ first, BUSY as a set another program keeps locked (this test)
// and BROKEN as one that cannot be read.
std::vector<int> quiz_sets(const e2e::TempDir& dir) {
  mkdir(dir.file("BROKEN.DAT").c_str(), 0755);
  write_file(dir.file("BUSY.DAT"), "\"WHO WAS THROWN TO THE LIONS?\",\"\",\"\",\"DANIEL\",\"DAN 6:16\"\r\n");
  const int lock = open(dir.file("BUSY.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock BUSY.DAT");
  write_file(dir.file("OTHER.DAT"), "\"WHO WAS SWALLOWED BY A FISH?\",\"\",\"\",\"JONAH\",\"JON 1:17\"\r\n");
  // A later time for the newer set, whatever the file system's clock grain.
  std::this_thread::sleep_for(20ms);
  write_file(dir.file("QUIZ.DAT"),
             "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
             "\"WHO WAS FOUND IN A BASKET\",\"ON THE RIVER?\",\"\",\"MOSES\",\"EX 2:10\"\r\n");
  return {lock};
}

const std::vector<Journey>& journeys() {
  static const std::vector<Journey> table = {
      {"Prompts", false, "the naming screen",
       {{{"ARK\r"}, "the fresh entry form"},
        {{"WHO BUILT THE ARK?\r\rNOAH, MOSES OR ADAM\rnoah\rGEN 6:14\r"}, "the confirmation prompt"},
        {{"Y\r"}, "the prompt for another question"},
        {{"\r"}, "a fresh form for the next question"},
        {{"\r\r\r\r\r"}, "the confirmation of a blank question"},
        {{"Y\r"}, "the blank data message"},
        {{"x"}, "the form again after the blank data message"},
        {{"Q\r\r\r\r\r"}, "the confirmation prompt again"},
        {{"N\r"}, "the prompt to re-enter the question"},
        {{"N\r"}, "the prompt for another set"},
        {{"N\r"}, "the disk prompt"},
        {{"k"}, "the wrong-disk message (no NIVOR.EXE here)"}},
       no_files},
      {"Break", false, "the naming screen",
       {{{"ARK\r"}, "the fresh entry form"},
        {{"PART"}, "a question being typed"},
        {{"", /*ctrl_break=*/true}, "the break and the key prompt"}},
       no_files},
      {"ErrorReport", false, "the naming screen",
       {{{"A.B\r"}, "the entry form of a name the file system refuses"},
        {{"Q\r\r\r\r\r"}, "the confirmation prompt"},
        {{"Y\r"}, "the error report"}},
       no_files},
      {"Round", true, "the chooser with a busy set and one that cannot be read",
       {{{"\r"}, "the first question"},
        {{"noah\r"}, "a right answer judged"},
        {{" "}, "the second question, of two lines"},
        {{"AARON\r"}, "a wrong answer judged"},
        {{" "}, "the end of the round with a question missed"},
        {{"a"}, "the missed question asked again"},
        {{"\x1b"}, "the end of the round after Esc"},
        {{"s"}, "the chooser again"},
        {{"BROKEN\r"}, "the message for a set that cannot be read"}},
       quiz_sets},
      {"NoSets", true, "the message for a directory without sets", {}, no_files},
  };
  return table;
}

// The terminals where torgen draws its pixels, each in its test font and with the
// font size changed once the first screen is there.
struct ScreenCase {
  TerminalKind kind;
  bool font_changed;
  std::size_t journey;  // in journeys()
};

[[maybe_unused]] void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << terminal_name(c.kind) << (c.font_changed ? " with its font size changed" : "") << ", "
      << journeys()[c.journey].name;
}

std::vector<ScreenCase> screen_cases() {
  std::vector<ScreenCase> out;
  for (const TerminalKind kind : {TerminalKind::kKitty, TerminalKind::kXtermSixel, TerminalKind::kMlterm})
    for (const bool changed : {false, true})
      for (std::size_t k = 0; k < journeys().size(); ++k) out.push_back({kind, changed, k});
  return out;
}

std::string screen_case_name(const testing::TestParamInfo<ScreenCase>& p) {
  return std::string(terminal_info(p.param.kind).test_name) + (p.param.font_changed ? "FontChanged" : "") +
         journeys()[p.param.journey].name;
}

class EveryScreen : public RealTermTest, public testing::WithParamInterface<ScreenCase> {
 protected:
  ~EveryScreen() override {
    for (const int fd : locks_) close(fd);
  }
  std::vector<int> locks_;  // held for the test's time

  // The font size changed while the program shows its first screen: that screen again
  // at the new cell (a graphics screen; the naming screen is text, compared before),
  // and every later one expected at it.
  void change_font_size(const std::string& first, const std::vector<ScreenState>& models) {
    terminal().change_font_size();
    const int w = terminal().cell_width();
    const int h = terminal().cell_height();
    std::cout << terminal_name(GetParam().kind) << ": cells of " << w << " x " << h << " pixels in the new font size\n";
    for (std::size_t k = 0; k < models.size(); ++k) {
      if (models[k].mode != ScreenMode::kGraphics) {
        // A text screen would need the terminal's characters at the new size.
        ASSERT_EQ(k, 0U) << "a text screen after the first: the journey cannot change the font";
        continue;
      }
      expected_[k] = scaled_plane(models[k], w, h, ink(), paper());
    }
    if (models[0].mode == ScreenMode::kGraphics)
      expect_screen(expected_[0], cursor_cell(models[0]), first + " in the new font size");
  }
};

TEST_P(EveryScreen, IsTheModels) {
  const ScreenCase& c = GetParam();
  const Journey& journey = journeys()[c.journey];
  locks_ = journey.setup(dir_);
  open(c.kind);
  if (IsSkipped()) return;
  std::cout << terminal_name(c.kind) << ": cells of " << terminal().cell_width() << " x "
            << terminal().cell_height() << " pixels\n";
  keep_going_ = true;
  std::vector<UserStep> steps;
  std::vector<std::string> names = {journey.first};
  for (const Stop& stop : journey.stops) {
    steps.push_back(stop.keys);
    names.emplace_back(stop.what);
  }
  AfterFirst change;
  if (c.font_changed) change = [&](const std::vector<ScreenState>& models) { change_font_size(journey.first, models); };
  if (journey.nivor) {
    drive_program(NIVOR_BINARY,
                  [&](const std::vector<UserStep>& some) { return run_nivor_model(dir_.path(), {}, some); }, steps,
                  names, {}, change);
  } else {
    drive_program({}, [](const std::vector<UserStep>& some) { return run_model(some).state; }, steps, names, {},
                  change);
  }
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

INSTANTIATE_TEST_SUITE_P(PixelTerminals, EveryScreen, testing::ValuesIn(screen_cases()), screen_case_name);

}  // namespace
}  // namespace torgen::realterm
