// The figures of a study's progress and nivor --progress.
#include "quiz/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "qset/qset_reader.h"
#include "quiz/quiz.h"
#include "quiz/set_list.h"
#include "quiz/set_questions.h"
#include "quiz/stderr_wait.h"
#include "quiz/study_set.h"
#include "quiz/study_state.h"
#include "screen/cp437.h"
#include "posix/write_all.h"

namespace torgen::quiz {

namespace {

// Loads each set, pairs its questions with the cards of its saved study state, reduces those to
// one Progress and renders that as text or JSON. progress_of() does the counting and needs no
// files; the two renderers only format its figures. run_progress() gathers their output in one
// string and writes it out before an error message, so the reports of earlier sets come first. A
// set that cannot be read makes the exit status 1 but does not stop the sets after it.
constexpr std::size_t kLongestBar = 40;

// Escapes only the quote and the backslash, so the text must hold no control characters: JSON
// forbids them raw in a string.
std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Progress progress_of(const std::vector<std::optional<Card>>& cards, Day today, int new_limit) {
  Progress p;
  p.questions = cards.size();
  for (const std::optional<Card>& card : cards) {
    if (!card) {
      ++p.fresh;
      continue;
    }
    // Boxes are numbered from 1 and the array from 0, so a card's box must lie in 1..kBoxes.
    ++p.boxes[static_cast<std::size_t>(card->box - 1)];
    const Day due = due_day(*card);
    if (due <= today) {
      // Overdue cards count here as well, which leaves only later days for next_due. With today 10
      // and due days 9, 12, 11, 11: 9 is due, 12 starts a count of 1, the first 11 replaces it
      // with 1 and the second makes it 2.
      ++p.due_today;
    } else if (!p.next_due || due < *p.next_due) {
      p.next_due = due;
      p.next_count = 1;
    } else if (due == *p.next_due) {
      ++p.next_count;
    }
  }
  // Clamped before the cast, since a negative difference would become a huge size_t: a limit of 20
  // less 25 leaves room for 0.
  const auto room = static_cast<std::size_t>(std::max(0, new_limit - new_on(cards, today)));
  p.new_today = std::min(p.fresh, room);
  return p;
}

std::string progress_text(const std::string& shown_name, const Progress& p) {
  std::string text = shown_name + ": " + plural(p.questions, "question", "questions") + ", " +
                     std::to_string(p.questions - p.fresh) + " studied, " + std::to_string(p.fresh) + " new\n";
  // At least 1, so the bar's division holds when every box is empty.
  const std::size_t most = std::max<std::size_t>(1, *std::max_element(p.boxes.begin(), p.boxes.end()));
  for (std::size_t b = 0; b < p.boxes.size(); ++b) {
    const int days = kBoxDays[b];
    std::string label = "  box " + std::to_string(b + 1) + (days == 1 ? ", every day" : ", every " + std::to_string(days) + " days");
    label += ":";
    label.resize(24, ' ');
    text += label + padded(std::to_string(p.boxes[b]), 5);
    // Rounded up so that a box with any card shows a bar: with most at 200, 1 card gives (40 +
    // 199) / 200 = 1 block, 200 cards give 40 and none gives 0.
    const std::size_t bar = (p.boxes[b] * kLongestBar + most - 1) / most;
    if (bar > 0) text += " ";
    for (std::size_t i = 0; i < bar; ++i) text += "\u2588";
    text += "\n";
  }
  text += "  today: " + std::to_string(p.due_today) + " due, " + std::to_string(p.new_today) + " new\n";
  text += p.next_due ? "  next: " + std::to_string(p.next_count) + " due on " + day_text(*p.next_due) + "\n"
                     : std::string("  next: nothing studied is due later\n");
  return text;
}

std::string progress_json(const std::string& shown_name, const std::string& state_path, const Progress& p) {
  std::string boxes;
  for (std::size_t b = 0; b < p.boxes.size(); ++b) boxes += (b == 0 ? "" : ", ") + std::to_string(p.boxes[b]);
  return "{\"set\": " + json_string(shown_name) + ", \"state\": " + json_string(state_path) +
         ", \"questions\": " + std::to_string(p.questions) + ", \"new\": " + std::to_string(p.fresh) +
         ", \"boxes\": [" + boxes + "], \"due_today\": " + std::to_string(p.due_today) +
         ", \"new_today\": " + std::to_string(p.new_today) +
         ", \"next_due\": " + (p.next_due ? json_string(day_text(*p.next_due)) : std::string("null")) +
         ", \"next_due_count\": " + std::to_string(p.next_count) + "}";
}

int run_progress(const Options& options) {
  const std::optional<std::vector<std::string>> names = named_or_here(options.sets);
  if (!names) return 1;
  const Day today = local_day(std::time(nullptr));
  int status = 0;
  std::string out;
  std::size_t shown_sets = 0;
  for (const std::string& name : *names) {
    const std::string found = find_set_file(name);
    try {
      const std::string path = found.empty() ? name : found;
      StderrWait waiter(path);  // its note shows the name without a control
      const SetQuestions questions = SetQuestions::load(path, waiter);
      const StudySet set = study_set_of(questions);
      const StudyState state(state_directory(), set.path, /*repair=*/false);
      if (!state.notice().empty()) write_all(STDERR_FILENO, shown_utf8(state.notice()) + "\n");
      const Progress p = progress_of(set.cards_in(state.cards()), today, options.new_per_day.value_or(kNewPerDay));
      if (options.json) {
        // Counting only the sets shown keeps the commas right when a set fails: the first success
        // opens the array, wherever it stands in the list.
        out += (shown_sets == 0 ? "[\n  " : ",\n  ") + progress_json(shown_utf8(path), shown_utf8(state.path()), p);
      } else {
        out += progress_text(shown_utf8(path), p);
      }
      ++shown_sets;
    } catch (const WaitBroken&) {
      write_all(STDOUT_FILENO, out);
      return kBreakStatus;
    } catch (const SetFileError& error) {  // its message shows the name without a control
      write_all(STDOUT_FILENO, out);
      // Already written, so it must not be printed again with the next set.
      out.clear();
      write_all(STDERR_FILENO, std::string("nivor: ") + error.what() + "\n");
      status = 1;
    } catch (const StudyStateError& error) {
      write_all(STDOUT_FILENO, out);
      out.clear();
      write_all(STDERR_FILENO, "nivor: " + shown_utf8(error.what()) + "\n");
      status = 1;
    }
  }
  // With no set shown the opening bracket was never added, so the empty array is written whole.
  if (options.json) out += shown_sets == 0 ? "[]\n" : "\n]\n";
  write_all(STDOUT_FILENO, out);
  return status;
}

}  // namespace torgen::quiz
