// The round's screens: the chooser, a question, the verdict, the end of a round, the
// wait for a locked set and the message of a set that cannot be read.
#include "quiz/screen_view.h"

#include <algorithm>

#include "keyboard/text.h"
#include "qset/qset_file.h"
#include "quiz/round_texts.h"

namespace torgen::quiz {

namespace {

constexpr std::string_view kBanner = "[   N I V O R    S C R I P T U R E    Q U I Z   ]";
// The answer field: room for an answer typed with extra blanks (the set's answers
// hold up to 22 characters), from column 4 to 77 of its box.
constexpr std::size_t kAnswerField = 74;
constexpr std::string_view kAnswerPrompt = "TYPE THE ANSWER AND PRESS ENTER   ESC ENDS THE ROUND";
constexpr int kListRows = 14;         // sets shown at once on the chooser
constexpr int kMissedPerPage = 4;     // missed questions on one page at the end
constexpr std::uint8_t kMarker = 16;  // the glyph of the chooser's current set
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

bool is_character(const KeyEvent& key, std::uint8_t code) {
  return key.kind == KeyEvent::Kind::kCharacter && key.code == code;
}

}  // namespace

// --- the chooser ------------------------------------------------------------------

std::optional<std::string> ScreenView::choose(const std::vector<SetEntry>& sets, bool& shuffle) {
  if (sets.empty()) {
    draw_frame();
    text_at(3, 3, "CHOOSE A QUESTION SET");
    text_at(5, 4, "NO QUESTION SETS (*.DAT) IN THIS DIRECTORY");
    text_at(23, 3, "PRESS ANY KEY");
    wait_key();
    return std::nullopt;
  }
  std::size_t current = 0;
  std::size_t top = 0;
  std::string typed;
  chosen_to_study_ = false;
  for (;;) {
    if (current < top) top = current;
    if (current >= top + kListRows) top = current - kListRows + 1;
    draw_chooser(sets, current, top, typed, shuffle);
    const KeyEvent key = wait_key();
    if (key.kind == KeyEvent::Kind::kExtended) {
      if (key.code == scan::kF1 + 1) {  // F2: study the marked set
        chosen_to_study_ = true;
        return sets[current].name;
      }
      if (key.code == scan::kUp && current > 0) --current;
      if (key.code == scan::kDown && current + 1 < sets.size()) ++current;
      if (key.code == scan::kPgUp) current = current > kListRows ? current - kListRows : 0;
      if (key.code == scan::kPgDn) current = std::min(sets.size() - 1, current + kListRows);
      if (key.code == scan::kHome) current = 0;
      if (key.code == scan::kEnd) current = sets.size() - 1;
      typed.clear();
      continue;
    }
    if (key.kind != KeyEvent::Kind::kCharacter) continue;
    if (key.code == kEsc) return std::nullopt;
    if (key.code == kTab) {
      shuffle = !shuffle;
      continue;
    }
    if (key.code == kEnter) {
      if (typed.empty()) return sets[current].name;
      // A whole name plays that set; the start of one plays the set it found.
      const std::string found = find_set_file(typed);
      if (!found.empty()) return found;
      if (to_upper(sets[current].name).starts_with(to_upper(typed))) return sets[current].name;
      screen_.beep();
      continue;
    }
    if (key.code == kBackspace) {
      if (!typed.empty()) typed.pop_back();
    } else if (key.code >= 32 && typed.size() < 12) {
      typed += static_cast<char>(key.code);
    } else {
      continue;
    }
    // The first set whose name starts with what is typed, in any letter case.
    const std::string prefix = to_upper(typed);
    for (std::size_t i = 0; i < sets.size(); ++i) {
      if (to_upper(sets[i].name).starts_with(prefix)) {
        current = i;
        break;
      }
    }
  }
}

void ScreenView::draw_chooser(const std::vector<SetEntry>& sets, std::size_t current, std::size_t top,
                              const std::string& typed, bool shuffle) {
  draw_frame();
  text_at(3, 3, "CHOOSE A QUESTION SET");
  screen_.draw_box(20, 28, 620, 147);
  for (std::size_t i = top; i < sets.size() && i < top + kListRows; ++i) {
    const int row = 5 + static_cast<int>(i - top);
    if (i == current) {
      screen_.move_cursor(row, 4);
      screen_.put_glyph(kMarker);
    }
    text_at(row, 6, entry_text(sets[i], sets[i].name));
  }
  text_at(20, 3, "SET: " + typed);
  text_at(21, 3, std::string("SHUFFLE: ") + (shuffle ? "ON" : "OFF"));
  text_at(23, 3, "ARROWS, ENTER OR A NAME: PLAY   F2: STUDY   TAB: SHUFFLE   ESC: QUIT");
}

// --- a question -------------------------------------------------------------------

std::optional<std::string> ScreenView::ask(const RoundModel& round) {
  draw_question(round);
  text_at(23, 3, kAnswerPrompt);
  screen_.move_cursor(15, 4);
  return keyboard_.edit_field({kAnswerField, /*escape_leaves=*/true, /*keep_what_fits=*/true});
}

void ScreenView::draw_question(const RoundModel& round) {
  const Question& q = round.question();
  draw_frame();
  const std::string score = score_text(round);
  text_at(3, static_cast<int>(79 - score.size()), score);
  screen_.draw_box(20, 28, 620, 49);
  text_at(5, 4, q.line1());
  text_at(6, 4, q.line2());
  if (!q.choices().empty()) {
    text_at(8, 3, "MULTIPLE CHOICE");
    screen_.draw_box(20, 68, 620, 82);
    text_at(10, 4, q.choices());
  }
  text_at(13, 3, "YOUR ANSWER");
  screen_.draw_box(20, 108, 620, 123);
  text_at(3, 3, status_text(round));
  if (round.skipped() > 0) text_at(24, 3, skipped_note(round));
}

RoundView::Verdict ScreenView::verdict(const RoundModel& round, bool right) {
  const Question& q = round.question();
  const std::string score = score_text(round);
  text_at(3, static_cast<int>(79 - score.size()), score);
  text_at(18, 3, right ? "RIGHT!" : "NOT RIGHT. THE ANSWER IS");
  if (!right) {
    screen_.draw_box(20, 147, 200, 163);
    text_at(20, 4, q.answer());
  }
  text_at(18, 30, "VERSE");
  screen_.draw_box(228, 147, 416, 163);
  text_at(20, 30, q.verse());
  clear_row(23);
  text_at(23, 3, right ? "ANY KEY GOES ON   ESC ENDS THE ROUND"
                       : "+ COUNTS IT AS RIGHT   ANY OTHER KEY GOES ON   ESC ENDS THE ROUND");
  const KeyEvent key = wait_key();
  if (is_character(key, kEsc)) return Verdict::kEnd;
  if (!right && is_character(key, '+')) return Verdict::kCountedRight;
  return Verdict::kNext;
}

// --- the end of a round -----------------------------------------------------------

RoundView::Next ScreenView::end(const RoundModel& round) {
  return paged_end(round.missed().size(), kMissedPerPage, /*again=*/true,
                   [&](int page, int pages) { draw_end(round, page, pages); });
}

// The pages of an end, `per_page` of the `missed` questions on each (drawn by `draw`),
// turned with PgDn and PgUp or the arrows until the player chooses: A (where `again`
// is offered and a question was missed), S, or Q or Esc.
RoundView::Next ScreenView::paged_end(std::size_t missed, int per_page, bool again,
                                      const std::function<void(int page, int pages)>& draw) {
  const auto per = static_cast<std::size_t>(per_page);
  const int pages = std::max<int>(1, static_cast<int>((missed + per - 1) / per));
  int page = 0;
  for (;;) {
    draw(page, pages);
    const KeyEvent key = wait_key();
    if (key.kind == KeyEvent::Kind::kExtended) {
      if ((key.code == scan::kPgDn || key.code == scan::kDown) && page + 1 < pages) ++page;
      if ((key.code == scan::kPgUp || key.code == scan::kUp) && page > 0) --page;
      continue;
    }
    if (key.kind != KeyEvent::Kind::kCharacter) continue;
    const auto c = static_cast<char>(key.code | 0x20);
    if (c == 'a' && again && missed > 0) return Next::kAgain;
    if (c == 's') return Next::kAnotherSet;
    if (c == 'q' || key.code == kEsc) return Next::kQuit;
  }
}

void ScreenView::draw_end(const RoundModel& round, int page, int pages) {
  draw_frame();
  text_at(3, 3, "END OF THE ROUND   " + round.name());
  text_at(5, 4, score_of(round.right(), round.asked()));
  const std::vector<Question>& missed = round.missed();
  if (missed.empty()) {
    text_at(8, 3, round.asked() > 0 ? "NO QUESTION MISSED!" : "NO QUESTION ASKED");
  } else {
    text_at(7, 3, "MISSED QUESTIONS");
    screen_.draw_box(20, 60, 620, 171);
    draw_missed(missed, page, kMissedPerPage, 9);
    if (pages > 1) {
      text_at(22, 3, "PAGE " + std::to_string(page + 1) + " OF " + std::to_string(pages) + "   PGDN/PGUP");
    }
  }
  text_at(23, 3, choice_text(round));
  if (round.skipped() > 0) text_at(24, 3, skipped_note(round));
}

// The missed questions of `page`, `per_page` to a page, three rows each from `row`.
void ScreenView::draw_missed(const std::vector<Question>& missed, int page, int per_page, int row) {
  const auto per = static_cast<std::size_t>(per_page);
  const std::size_t first = static_cast<std::size_t>(page) * per;
  for (std::size_t i = first; i < missed.size() && i < first + per; ++i) {
    const Question& q = missed[i];
    const int at = row + 3 * static_cast<int>(i - first);
    text_at(at, 4, q.line1());
    text_at(at + 1, 4, q.line2());
    text_at(at + 2, 4, "ANSWER: " + q.answer() + "   VERSE: " + q.verse());
  }
}

// --- waiting and failing ----------------------------------------------------------

void ScreenView::lock_waiting(const std::string& name, long long seconds) {
  draw_frame();
  text_at(5, 4, to_upper(name) + " IS LOCKED BY ANOTHER PROGRAM");
  text_at(7, 4, "WAITING UP TO " + std::to_string(seconds) + " SECONDS");
  console_.present();
}

void ScreenView::failed(const std::string& message) {
  draw_frame();
  text_at(5, 4, to_upper(message.substr(std::string_view("nivor: ").size())));
  text_at(23, 3, "PRESS ANY KEY");
  wait_key();
}

// --- helpers ----------------------------------------------------------------------

// A clear screen in the graphics mode with the frame and the banner.
void ScreenView::draw_frame() {
  hook_.statement_hook();
  screen_.clear_screen();
  screen_.set_graphics_mode();
  screen_.draw_box(0, 0, 639, 199);
  text_at(1, static_cast<int>((80 - kBanner.size()) / 2 + 1), kBanner);
}

// Text at a cell, cut at column 79 so that it never reaches the frame.
void ScreenView::text_at(int row, int column, std::string_view text) {
  const auto room = static_cast<std::size_t>(80 - column);
  screen_.move_cursor(row, column);
  for (const char c : text.substr(0, room)) screen_.put_glyph(static_cast<std::uint8_t>(c));
}

void ScreenView::clear_row(int row) { text_at(row, 2, std::string(78, ' ')); }

// The next key; special keys (a break among them) act meanwhile.
KeyEvent ScreenView::wait_key() {
  for (;;) {
    hook_.statement_hook();
    const std::optional<KeyEvent> key = console_.take_key(Console::Wait::kBriefly);
    if (!key || key->kind == KeyEvent::Kind::kDropped) continue;
    if (key->kind == KeyEvent::Kind::kCtrlBreak) hook_.break_program();
    if (key->kind == KeyEvent::Kind::kCharacter && key->code == 3) hook_.break_program();
    return *key;
  }
}

}  // namespace torgen::quiz
