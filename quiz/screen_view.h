// The round on the console's screen, in the look of torgen's entry form: the
// 640 x 200 mode, its frame, captions and boxes; keys from the keyboard.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "console/console.h"
#include "keyboard/keyboard.h"
#include "quiz/round_view.h"
#include "screen/hook.h"
#include "screen/screen.h"

namespace torgen::quiz {

// Draws a round on the screen and turns keys into the answers and choices its caller acts on. Most
// screens start from draw_frame, which clears everything, and then place text through text_at. The
// view holds references only, so the four objects must outlive it.
class ScreenView final : public RoundView {
 public:
  ScreenView(Screen& screen, Hook& hook, Keyboard& keyboard, Console& console)
      : screen_(screen), hook_(hook), keyboard_(keyboard), console_(console) {}

  std::optional<std::string> choose(const std::vector<SetEntry>& sets, bool& shuffle) override;
  std::optional<std::string> ask(const RoundModel& round) override;
  // Draws over the screen ask() left without clearing it, so it must follow ask() for the same
  // question.
  Verdict verdict(const RoundModel& round, bool right) override;
  Next end(const RoundModel& round) override;
  Next end_of_study(const StudyEnd& end) override;
  void lock_waiting(const std::string& name, long long seconds) override;
  void failed(const std::string& message) override;

 private:
  void draw_chooser(const std::vector<SetEntry>& sets, std::size_t current, std::size_t top,
                    const std::string& typed, bool shuffle);
  void draw_question(const RoundModel& round);
  void draw_end(const RoundModel& round, int page, int pages);
  void draw_study_end(const StudyEnd& end, int page, int pages);
  // The page count rounds up and is at least one: 5 missed at 4 a page give (5 + 3) / 4 = 2.
  // `draw` gets the page counted from 0.
  Next paged_end(std::size_t missed, int per_page, bool again, const std::function<void(int page, int pages)>& draw);
  void draw_missed(const std::vector<Question>& missed, int page, int per_page, int row);
  void draw_frame();
  void text_at(int row, int column, std::string_view text);
  void clear_row(int row);
  KeyEvent wait_key();

  Screen& screen_;
  Hook& hook_;
  Keyboard& keyboard_;
  Console& console_;
};

}  // namespace torgen::quiz
