// The quiz round: the chooser of sets, one screen per question, judging, and the end
// of the round with the missed questions. On the console the screens are drawn in
// the look of torgen's entry form (the 640 x 200 mode, its frame, captions and
// boxes); with redirected streams the round is plain text, an answer a line.
//
// A set is read once when its round starts (SetQuestions: the items' bytes in one
// buffer), and the round plays from memory; a question is copied out only while it
// shows, and the missed ones are kept for the end of the round.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "keyboard/keyboard.h"
#include "keyboard/text.h"
#include "qset/qset_file.h"
#include "qset/qset_reader.h"
#include "quiz/quiz.h"
#include "quiz/set_questions.h"
#include "quiz/stderr_wait.h"
#include "screen/screen.h"
#include "errors/error.h"
#include "supervision/supervisor.h"

namespace torgen::quiz {

namespace {

constexpr std::string_view kBanner = "[   N I V O R    S C R I P T U R E    Q U I Z   ]";
constexpr std::size_t kAnswerField = 22;
constexpr std::string_view kAnswerPrompt = "TYPE THE ANSWER AND PRESS ENTER   ESC ENDS THE ROUND";
constexpr int kListRows = 14;      // sets shown at once on the chooser
constexpr int kMissedPerPage = 4;  // missed questions on one page at the end
constexpr std::uint8_t kMarker = 16;  // the glyph of the chooser's current set
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;

struct Question {
  std::array<std::string, 5> items;
};

// A set as the chooser shows it.
struct SetEntry {
  std::string name;
  std::uint64_t questions = 0;
  std::uint64_t skipped = 0;
  std::int64_t modified_ns = 0;
  bool readable = true;
  bool busy = false;  // locked by another program when the chooser looked
};

// A look at a set's lock that does not wait: the chooser shows a set being written
// as busy.
class NoWait final : public LockWaiter {
 public:
  std::chrono::milliseconds limit() const override { return std::chrono::milliseconds(0); }
};

// The end of redirected input: the round ends as with Esc, the program normally.
struct InputEnded {};

std::string percent_of(std::uint64_t right, std::uint64_t asked) {
  if (asked == 0) return "";
  return " (" + std::to_string((right * 100 + asked / 2) / asked) + "%)";
}

std::string upper_ascii(std::string text) { return to_upper(text); }

class Quiz {
 public:
  Quiz(Console& console, ScreenState& state, KeyWatcher& watcher, const Options& options,
       std::optional<SetQuestions>& named)
      : console_(console),
        screen_(state, console),
        hook_(watcher, screen_, console),
        keyboard_(screen_, console, hook_),
        supervisor_(screen_, console, no_files_),
        options_(options),
        named_(named),
        shuffle_(options.shuffle),
        plain_(!console.input_is_console() || !console.output_is_console()) {}

  int run() {
    int status = 0;
    try {
      status = main_line();
    } catch (const ProgramBreak&) {
      const int end = supervisor_.terminate_program(/*after_break=*/true);
      if (!set_name_.empty()) console_.write_plain(score_line() + "\r\n");
      return end;
    } catch (const InputEnded&) {
      // The input ended in the middle of a round: it ends there, with its score.
      if (!set_name_.empty() && !round_over_) console_.write_plain("\r\nEND OF THE ROUND: " + score_line() + "\r\n");
    } catch (const RuntimeError& error) {
      return supervisor_.report_and_terminate(error, ErrorLocation{});
    }
    const int end = supervisor_.terminate_program();
    if (!final_message_.empty()) (void)!::write(STDERR_FILENO, final_message_.data(), final_message_.size());
    return end != 0 ? end : status;
  }

 private:
  // Chooser and rounds until the player quits.
  int main_line() {
    std::string path;
    if (!options_.sets.empty()) {
      path = options_.sets.front();
    } else {
      const std::optional<std::string> chosen = choose();
      if (!chosen) return no_sets_ ? 1 : 0;
      path = *chosen;
    }
    for (;;) {
      if (!start_round(path)) return 1;
      std::vector<Question> again;
      for (;;) {
        play(again);
        switch (end_of_round()) {
          case Next::kAgain:
            again = missed_;
            continue;
          case Next::kAnotherSet: {
            const std::optional<std::string> chosen = choose();
            if (!chosen) return no_sets_ ? 1 : 0;
            path = *chosen;
            break;
          }
          case Next::kQuit:
            return 0;
        }
        break;
      }
    }
  }

  // --- the set of the round -------------------------------------------------------

  // Reads the set into memory; false (with the message shown) when it cannot be read.
  bool start_round(const std::string& path) {
    try {
      if (named_ && named_->path() == path) {
        questions_ = std::move(*named_);  // the set named on the command line, read before the console
        named_.reset();
      } else {
        ScreenWait waiter(*this, path);
        questions_ = SetQuestions::load(path, waiter);
      }
      set_name_ = path;
      total_ = questions_.size();
      skipped_ = questions_.skipped();
      order_.clear();
      if (shuffle_) {
        seed_ = options_.seed ? *options_.seed : fresh_seed();
        order_ = shuffled_order(static_cast<std::uint32_t>(questions_.size()), seed_);
      }
      return true;
    } catch (const SetFileError& error) {
      fail_message(std::string("nivor: ") + error.what());
      return false;
    }
  }

  // The wait for a set that another program is writing, with the console up: a note
  // on the screen (on standard error with redirected streams) and sleeps that a
  // break ends (the hook throws ProgramBreak).
  class ScreenWait final : public LockWaiter {
   public:
    ScreenWait(Quiz& quiz, const std::string& name) : quiz_(quiz), name_(name) {}
    void waiting() override {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit()).count();
      if (quiz_.plain_) {
        quiz_.console_.write_error("nivor: " + name_ + ": locked by another program; waiting up to " +
                                   std::to_string(seconds) + " seconds\n");
        return;
      }
      quiz_.draw_frame();
      quiz_.text_at(5, 4, upper_ascii(name_) + " IS LOCKED BY ANOTHER PROGRAM");
      quiz_.text_at(7, 4, "WAITING UP TO " + std::to_string(seconds) + " SECONDS");
      quiz_.console_.present();
    }
    void sleep(std::chrono::microseconds step) override {
      if (!quiz_.plain_) quiz_.console_.pump(Console::Wait::kNo);
      quiz_.hook_.statement_hook();
      std::this_thread::sleep_for(step);  // a signal (the break key) cuts it short
      quiz_.hook_.statement_hook();
    }

   private:
    Quiz& quiz_;
    const std::string& name_;
  };

  // Question `index` of the set, copied out to be shown.
  Question question_at(std::size_t index) const {
    const RecordItems items = questions_.items(index);
    Question question;
    for (std::size_t i = 0; i < items.size(); ++i) question.items[i] = std::string(items[i]);
    return question;
  }

  static std::uint64_t fresh_seed() {
    std::random_device device;
    return 1 + (static_cast<std::uint64_t>(device()) % 999999);
  }

  // A message that ends the program with status 1: on the screen until a key, and
  // on standard error once the terminal is given back.
  void fail_message(const std::string& message) {
    final_message_ = message + "\n";
    if (plain_) return;
    draw_frame();
    text_at(5, 4, upper_ascii(message.substr(7)));
    text_at(23, 3, "PRESS ANY KEY");
    wait_key();
  }

  // --- one round ------------------------------------------------------------------

  // Plays the questions: the whole set (stored or shuffled) when `again` is empty,
  // else those.
  void play(const std::vector<Question>& again) {
    missed_.clear();
    asked_ = 0;
    right_ = 0;
    round_over_ = false;
    const bool replay = !again.empty();
    count_ = replay ? again.size() : total_;
    for (std::uint64_t n = 0; n < count_; ++n) {
      const Question question = replay ? again[n] : question_at(shuffle_ ? order_[n] : n);
      if (!ask(question, n + 1)) return;
    }
  }

  // One question; false when the round was ended there.
  bool ask(const Question& q, std::uint64_t number) {
    const std::optional<std::string> typed = plain_ ? ask_plain(q, number) : ask_on_screen(q, number);
    if (!typed) return false;
    const bool right = answers_match(*typed, q.items[3]);
    ++asked_;
    if (right) ++right_;
    const Verdict verdict = plain_ ? judge_plain(q, right) : judge_on_screen(q, number, right);
    if (verdict == Verdict::kCountedRight) ++right_;
    if (!right && verdict != Verdict::kCountedRight) missed_.push_back(q);
    return verdict != Verdict::kEnd;
  }

  enum class Verdict : std::uint8_t { kNext, kCountedRight, kEnd };

  std::string status_text(std::uint64_t number) const {
    return "QUESTION " + std::to_string(number) + " OF " + std::to_string(count_);
  }
  std::string score_text() const {
    std::string text = "SCORE " + std::to_string(right_) + " OF " + std::to_string(asked_);
    if (shuffle_) text += "   SEED " + std::to_string(seed_);
    return text;
  }
  std::string score_line() const {
    return set_name_ + ": " + std::to_string(right_) + " OF " + std::to_string(asked_) + " RIGHT" +
           percent_of(right_, asked_);
  }

  std::optional<std::string> ask_on_screen(const Question& q, std::uint64_t number) {
    draw_question(q, number);
    text_at(23, 3, kAnswerPrompt);
    screen_.move_cursor(15, 4);
    return keyboard_.edit_field({kAnswerField, /*escape_leaves=*/true});
  }

  void draw_question(const Question& q, std::uint64_t number) {
    draw_question_body(q);
    text_at(3, 3, status_text(number));
    if (skipped_ > 0) text_at(24, 3, skipped_note());
  }

  // A question's screen but its number, the count and the lines skipped.
  void draw_question_body(const Question& q) {
    draw_frame();
    const std::string score = score_text();
    text_at(3, static_cast<int>(79 - score.size()), score);
    screen_.draw_box(20, 28, 620, 49);
    text_at(5, 4, q.items[0]);
    text_at(6, 4, q.items[1]);
    if (!q.items[2].empty()) {
      text_at(8, 3, "MULTIPLE CHOICE");
      screen_.draw_box(20, 68, 620, 82);
      text_at(10, 4, q.items[2]);
    }
    text_at(13, 3, "YOUR ANSWER");
    screen_.draw_box(20, 108, 200, 123);
  }

  std::string skipped_note() const {
    return std::to_string(skipped_) + (skipped_ == 1 ? " LINE" : " LINES") +
           " OF THE SET SKIPPED, NOT QUESTIONS (SEE NIVOR --CHECK)";
  }

  Verdict judge_on_screen(const Question& q, std::uint64_t number, bool right) {
    (void)number;
    const std::string score = score_text();
    text_at(3, static_cast<int>(79 - score.size()), score);
    text_at(18, 3, right ? "RIGHT!" : "NOT RIGHT. THE ANSWER IS");
    if (!right) {
      screen_.draw_box(20, 147, 200, 163);
      text_at(20, 4, q.items[3]);
    }
    text_at(18, 30, "VERSE");
    screen_.draw_box(228, 147, 416, 163);
    text_at(20, 30, q.items[4]);
    clear_row(23);
    text_at(23, 3, right ? "ANY KEY GOES ON   ESC ENDS THE ROUND"
                         : "+ COUNTS IT AS RIGHT   ANY OTHER KEY GOES ON   ESC ENDS THE ROUND");
    const KeyEvent key = wait_key();
    if (key.kind == KeyEvent::Kind::kCharacter && key.code == kEsc) return Verdict::kEnd;
    if (!right && key.kind == KeyEvent::Kind::kCharacter && key.code == '+') return Verdict::kCountedRight;
    return Verdict::kNext;
  }

  std::optional<std::string> ask_plain(const Question& q, std::uint64_t number) {
    std::string text = "\r\n" + status_text(number) + "   " + score_text() + "\r\n" + q.items[0] + "\r\n";
    if (!q.items[1].empty()) text += q.items[1] + "\r\n";
    if (!q.items[2].empty()) text += "MULTIPLE CHOICE: " + q.items[2] + "\r\n";
    text += "YOUR ANSWER? ";
    console_.write_plain(text);
    std::string line = read_plain_line();
    console_.write_plain(line + "\r\n");
    return line;
  }

  Verdict judge_plain(const Question& q, bool right) {
    console_.write_plain((right ? std::string("RIGHT!") : "NOT RIGHT. THE ANSWER IS " + q.items[3]) +
                         "   VERSE " + q.items[4] + "\r\n");
    return Verdict::kNext;
  }

  // One line of redirected input, ended by CR, LF or CR LF; InputEnded at its end.
  std::string read_plain_line() {
    std::string line;
    for (;;) {
      const int byte = console_.read_input_byte();
      if (byte == Console::kInterrupted) {
        hook_.statement_hook();
        continue;
      }
      if (byte == Console::kEndOfInput) {
        if (line.empty() && !after_cr_) throw InputEnded{};
        after_cr_ = false;
        if (line.empty()) throw InputEnded{};
        return line;
      }
      const bool was_after_cr = after_cr_;
      after_cr_ = false;
      if (byte == '\n' && was_after_cr) continue;  // the LF of a CR LF
      if (byte == '\r' || byte == '\n') {
        after_cr_ = byte == '\r';
        return line;
      }
      line += static_cast<char>(byte);
    }
  }

  // --- the end of a round ---------------------------------------------------------

  enum class Next : std::uint8_t { kAgain, kAnotherSet, kQuit };

  Next end_of_round() {
    round_over_ = true;
    if (plain_) return end_plain();
    const int pages = std::max<int>(1, static_cast<int>((missed_.size() + kMissedPerPage - 1) / kMissedPerPage));
    int page = 0;
    for (;;) {
      draw_end(page, pages);
      const KeyEvent key = wait_key();
      if (key.kind == KeyEvent::Kind::kExtended) {
        if ((key.code == scan::kPgDn || key.code == scan::kDown) && page + 1 < pages) ++page;
        if ((key.code == scan::kPgUp || key.code == scan::kUp) && page > 0) --page;
        continue;
      }
      if (key.kind != KeyEvent::Kind::kCharacter) continue;
      const auto c = static_cast<char>(key.code | 0x20);
      if (c == 'a' && !missed_.empty()) return Next::kAgain;
      if (c == 's') return Next::kAnotherSet;
      if (c == 'q' || key.code == kEsc) return Next::kQuit;
    }
  }

  std::string choice_text() const {
    return std::string(missed_.empty() ? "" : "A: ASK THE MISSED ONES AGAIN   ") + "S: ANOTHER SET   Q: QUIT";
  }

  void draw_end(int page, int pages) {
    draw_frame();
    text_at(3, 3, "END OF THE ROUND   " + set_name_);
    text_at(5, 4, "SCORE: " + std::to_string(right_) + " OF " + std::to_string(asked_) + " RIGHT" +
                      percent_of(right_, asked_));
    if (missed_.empty()) {
      text_at(8, 3, asked_ > 0 ? "NO QUESTION MISSED!" : "NO QUESTION ASKED");
    } else {
      text_at(7, 3, "MISSED QUESTIONS");
      screen_.draw_box(20, 60, 620, 171);
      const auto first = static_cast<std::size_t>(page * kMissedPerPage);
      for (std::size_t i = first; i < missed_.size() && i < first + kMissedPerPage; ++i) {
        const Question& q = missed_[i];
        const int row = 9 + 3 * static_cast<int>(i - first);
        text_at(row, 4, q.items[0]);
        text_at(row + 1, 4, q.items[1]);
        text_at(row + 2, 4, "ANSWER: " + q.items[3] + "   VERSE: " + q.items[4]);
      }
      if (pages > 1) {
        text_at(22, 3, "PAGE " + std::to_string(page + 1) + " OF " + std::to_string(pages) + "   PGDN/PGUP");
      }
    }
    text_at(23, 3, choice_text());
    if (skipped_ > 0) text_at(24, 3, skipped_note());
  }

  Next end_plain() {
    std::string text = "\r\nEND OF THE ROUND: " + score_line() + "\r\n";
    if (skipped_ > 0) text += skipped_note() + "\r\n";
    for (const Question& q : missed_) {
      text += "MISSED: " + q.items[0] + "\r\n";
      if (!q.items[1].empty()) text += "        " + q.items[1] + "\r\n";
      text += "        ANSWER: " + q.items[3] + "   VERSE: " + q.items[4] + "\r\n";
    }
    console_.write_plain(text);
    for (;;) {
      console_.write_plain(choice_text() + "? ");
      std::string line;
      try {
        line = read_plain_line();
      } catch (const InputEnded&) {
        console_.write_plain("\r\n");
        return Next::kQuit;
      }
      console_.write_plain(line + "\r\n");
      const std::string reply = judged_form(line);
      if (reply == "A" && !missed_.empty()) return Next::kAgain;
      if (reply == "S") return Next::kAnotherSet;
      if (reply == "Q") return Next::kQuit;
    }
  }

  // --- the chooser ----------------------------------------------------------------

  std::vector<SetEntry> sets_here() {
    std::vector<SetEntry> entries;
    for (const std::string& name : list_set_files(".")) {
      SetEntry entry;
      entry.name = name;
      try {
        SetFile file(name, name);
        entry.modified_ns = file.modified_ns();
        NoWait look;
        const SetCount count = file.count(look);
        entry.questions = count.records;
        entry.skipped = count.skipped;
      } catch (const SetBusy&) {
        entry.busy = true;
      } catch (const SetFileError&) {
        entry.readable = false;
      }
      entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const SetEntry& a, const SetEntry& b) {
      if (a.modified_ns != b.modified_ns) return a.modified_ns > b.modified_ns;
      return a.name < b.name;
    });
    return entries;
  }

  static std::string entry_text(const SetEntry& e) {
    std::string name = e.name;
    if (name.size() < 13) name.resize(13, ' ');
    if (!e.readable) return name + "CANNOT BE READ";
    if (e.busy) return name + " BUSY: LOCKED BY ANOTHER PROGRAM";
    std::string count = std::to_string(e.questions) + (e.questions == 1 ? " QUESTION" : " QUESTIONS");
    if (count.size() < 18) count.resize(18, ' ');
    std::string text = name + " " + count;
    if (e.skipped > 0) text += std::to_string(e.skipped) + " SKIPPED  ";
    const std::time_t seconds = static_cast<std::time_t>(e.modified_ns / 1000000000);
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
      char when[20];
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
      text += when;
    }
    return text;
  }

  // The set to play, or nothing when the player quits (or there is none).
  std::optional<std::string> choose() {
    set_name_.clear();
    const std::vector<SetEntry> entries = sets_here();
    no_sets_ = entries.empty();
    if (plain_) return choose_plain(entries);
    if (entries.empty()) {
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
    for (;;) {
      if (current < top) top = current;
      if (current >= top + kListRows) top = current - kListRows + 1;
      draw_chooser(entries, current, top, typed);
      const KeyEvent key = wait_key();
      if (key.kind == KeyEvent::Kind::kExtended) {
        if (key.code == scan::kUp && current > 0) --current;
        if (key.code == scan::kDown && current + 1 < entries.size()) ++current;
        if (key.code == scan::kPgUp) current = current > kListRows ? current - kListRows : 0;
        if (key.code == scan::kPgDn) current = std::min(entries.size() - 1, current + kListRows);
        if (key.code == scan::kHome) current = 0;
        if (key.code == scan::kEnd) current = entries.size() - 1;
        typed.clear();
        continue;
      }
      if (key.kind != KeyEvent::Kind::kCharacter) continue;
      if (key.code == kEsc) return std::nullopt;
      if (key.code == kTab) {
        shuffle_ = !shuffle_;
        continue;
      }
      if (key.code == kEnter) {
        if (typed.empty()) return entries[current].name;
        // A whole name plays that set; the start of one plays the set it found.
        const std::string found = find_set_file(typed);
        if (!found.empty()) return found;
        if (upper_ascii(entries[current].name).starts_with(upper_ascii(typed))) return entries[current].name;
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
      const std::string prefix = upper_ascii(typed);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (upper_ascii(entries[i].name).starts_with(prefix)) {
          current = i;
          break;
        }
      }
    }
  }

  void draw_chooser(const std::vector<SetEntry>& entries, std::size_t current, std::size_t top,
                    const std::string& typed) {
    draw_frame();
    text_at(3, 3, "CHOOSE A QUESTION SET");
    screen_.draw_box(20, 28, 620, 147);
    for (std::size_t i = top; i < entries.size() && i < top + kListRows; ++i) {
      const int row = 5 + static_cast<int>(i - top);
      if (i == current) {
        screen_.move_cursor(row, 4);
        screen_.put_glyph(kMarker);
      }
      text_at(row, 6, entry_text(entries[i]));
    }
    text_at(20, 3, "SET: " + typed);
    text_at(21, 3, std::string("SHUFFLE: ") + (shuffle_ ? "ON" : "OFF"));
    text_at(23, 3, "ARROWS AND ENTER, OR TYPE A NAME: PLAY   TAB: SHUFFLE   ESC: QUIT");
  }

  std::optional<std::string> choose_plain(const std::vector<SetEntry>& entries) {
    if (entries.empty()) {
      console_.write_plain("NO QUESTION SETS (*.DAT) IN THIS DIRECTORY\r\n");
      return std::nullopt;
    }
    std::string text = "QUESTION SETS:\r\n";
    for (const SetEntry& e : entries) text += "  " + entry_text(e) + "\r\n";
    console_.write_plain(text);
    for (;;) {
      console_.write_plain("SET? ");
      std::string line;
      try {
        line = read_plain_line();
      } catch (const InputEnded&) {
        console_.write_plain("\r\n");
        return std::nullopt;
      }
      console_.write_plain(line + "\r\n");
      if (line.empty()) return entries.front().name;
      const std::string found = find_set_file(line);
      if (!found.empty()) return found;
      console_.write_plain("NO SUCH SET: " + line + "\r\n");
    }
  }

  // --- screen helpers -------------------------------------------------------------

  // A clear screen in the graphics mode with the frame and the banner.
  void draw_frame() {
    hook_.statement_hook();
    screen_.clear_screen();
    screen_.set_graphics_mode();
    screen_.draw_box(0, 0, 639, 199);
    text_at(1, static_cast<int>((80 - kBanner.size()) / 2 + 1), kBanner);
  }

  // Text at a cell, cut at column 79 so that it never reaches the frame.
  void text_at(int row, int column, std::string_view text) {
    const auto room = static_cast<std::size_t>(80 - column);
    screen_.move_cursor(row, column);
    for (const char c : text.substr(0, room)) screen_.put_glyph(static_cast<std::uint8_t>(c));
  }

  void clear_row(int row) { text_at(row, 2, std::string(78, ' ')); }

  // The next key; special keys (a break among them) act meanwhile.
  KeyEvent wait_key() {
    for (;;) {
      hook_.statement_hook();
      const std::optional<KeyEvent> key = console_.take_key(Console::Wait::kBriefly);
      if (!key || key->kind == KeyEvent::Kind::kDropped) continue;
      if (key->kind == KeyEvent::Kind::kCtrlBreak) hook_.break_program();
      if (key->kind == KeyEvent::Kind::kCharacter && key->code == 3) hook_.break_program();
      return *key;
    }
  }

  Console& console_;
  Screen screen_;
  Hook hook_;
  Keyboard keyboard_;
  QsetWriter no_files_;  // nivor writes no file; the take-down closes none
  Supervisor supervisor_;
  const Options& options_;
  std::optional<SetQuestions>& named_;
  bool shuffle_;
  bool plain_;
  bool after_cr_ = false;
  bool no_sets_ = false;
  std::string final_message_;
  bool round_over_ = false;

  SetQuestions questions_;
  std::string set_name_;
  std::uint64_t total_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t seed_ = 0;
  std::vector<std::uint32_t> order_;
  std::uint64_t count_ = 0;
  std::uint64_t asked_ = 0;
  std::uint64_t right_ = 0;
  std::vector<Question> missed_;
};

}  // namespace

std::string judged_form(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

bool answers_match(std::string_view typed, std::string_view answer) { return judged_form(typed) == judged_form(answer); }

std::vector<std::uint32_t> shuffled_order(std::uint32_t count, std::uint64_t seed) {
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  // mt19937_64's sequence is fixed by the C++ standard; the index is drawn from it
  // by a plain remainder (not a library distribution, whose algorithm is not).
  std::mt19937_64 generator(seed);
  for (std::uint32_t i = count; i > 1; --i) {
    const auto j = static_cast<std::uint32_t>(generator() % i);
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

std::optional<int> prepare_round(Options& options, std::optional<SetQuestions>& named) {
  if (options.sets.empty()) return std::nullopt;
  const std::string& name = options.sets.front();
  const std::string path = find_set_file(name);
  if (path.empty()) {
    const std::string message = "nivor: " + name + ": no such question set\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    return 1;
  }
  try {
    StderrWait waiter(path);
    named = SetQuestions::load(path, waiter);
  } catch (const WaitBroken&) {
    return kBreakStatus;
  } catch (const SetFileError& error) {
    const std::string message = std::string("nivor: ") + error.what() + "\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    return 1;
  }
  options.sets.front() = path;
  return std::nullopt;
}

int run_round(Console& console, ScreenState& screen, KeyWatcher& watcher, const Options& options,
              std::optional<SetQuestions>& named) {
  Quiz quiz(console, screen, watcher, options, named);
  return quiz.run();
}

}  // namespace torgen::quiz
