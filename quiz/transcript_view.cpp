// The round's transcript: the set's code page 437 texts written as the UTF-8 of
// their glyphs, file names and typed lines shown without a control, answers read as
// UTF-8 into code page 437 as the keyboard takes typed letters.
#include "quiz/transcript_view.h"

#include "qset/qset_file.h"
#include "quiz/judging.h"
#include "quiz/round_texts.h"
#include "quiz/stderr_wait.h"
#include "screen/cp437.h"

namespace torgen::quiz {

std::optional<std::string> TranscriptView::choose(const std::vector<SetEntry>& sets, bool&) {
  if (sets.empty()) {
    console_.write_plain("NO QUESTION SETS (*.DAT) IN THIS DIRECTORY\r\n");
    return std::nullopt;
  }
  std::string text = "QUESTION SETS:\r\n";
  for (const SetEntry& e : sets) text += "  " + entry_text(e, shown_utf8(e.name)) + "\r\n";
  console_.write_plain(text);
  for (;;) {
    const std::optional<std::string> line = reply("SET? ");
    if (!line) return std::nullopt;
    if (line->empty()) return sets.front().name;
    const std::string found = find_set_file(*line);
    if (!found.empty()) return found;
    console_.write_plain("NO SUCH SET: " + shown_utf8(*line) + "\r\n");
  }
}

std::optional<std::string> TranscriptView::ask(const RoundModel& round) {
  const Question& q = round.question();
  std::string text = "\r\n" + status_text(round) + "   " + score_text(round) + "\r\n" + cp437_to_utf8(q.line1()) + "\r\n";
  if (!q.line2().empty()) text += cp437_to_utf8(q.line2()) + "\r\n";
  if (!q.choices().empty()) text += "MULTIPLE CHOICE: " + cp437_to_utf8(q.choices()) + "\r\n";
  text += "YOUR ANSWER? ";
  console_.write_plain(text);
  std::string line = cp437_from_utf8(read_line());
  console_.write_plain(cp437_to_utf8(line) + "\r\n");
  return line;
}

RoundView::Verdict TranscriptView::verdict(const RoundModel& round, bool right) {
  const Question& q = round.question();
  console_.write_plain((right ? std::string("RIGHT!") : "NOT RIGHT. THE ANSWER IS " + cp437_to_utf8(q.answer())) +
                       "   VERSE " + cp437_to_utf8(q.verse()) + "\r\n");
  return Verdict::kNext;
}

RoundView::Next TranscriptView::end(const RoundModel& round) {
  std::string text = "\r\nEND OF THE ROUND: " + score_line(round) + "\r\n";
  if (round.skipped() > 0) text += skipped_note(round) + "\r\n";
  text += missed_text(round.missed());
  console_.write_plain(text);
  for (;;) {
    const std::optional<std::string> line = reply(choice_text(round) + "? ");
    if (!line) return Next::kQuit;
    const std::string choice = judged_form(cp437_from_utf8(*line));
    if (choice == "A" && !round.missed().empty()) return Next::kAgain;
    if (choice == "S") return Next::kAnotherSet;
    if (choice == "Q") return Next::kQuit;
  }
}

// Each missed question's lines, its answer and its verse.
std::string TranscriptView::missed_text(const std::vector<Question>& missed) {
  std::string text;
  for (const Question& q : missed) {
    text += "MISSED: ";
    text += cp437_to_utf8(q.line1());
    text += "\r\n";
    if (!q.line2().empty()) {
      text += "        ";
      text += cp437_to_utf8(q.line2());
      text += "\r\n";
    }
    text += "        ANSWER: ";
    text += cp437_to_utf8(q.answer());
    text += "   VERSE: ";
    text += cp437_to_utf8(q.verse());
    text += "\r\n";
  }
  return text;
}

void TranscriptView::lock_waiting(const std::string& name, long long seconds) {
  console_.write_error(lock_note(name, seconds));
}

// The message goes to standard error at the end, after the transcript.
void TranscriptView::failed(const std::string&) {}

// `prompt`, then a line of input, echoed as UTF-8 without a control; nothing at the
// end of the input.
std::optional<std::string> TranscriptView::reply(std::string_view prompt) {
  console_.write_plain(prompt);
  std::string line;
  try {
    line = read_line();
  } catch (const InputEnded&) {
    console_.write_plain("\r\n");
    return std::nullopt;
  }
  console_.write_plain(shown_utf8(line) + "\r\n");
  return line;
}

// One line of redirected input, ended by CR, LF or CR LF; InputEnded at its end.
std::string TranscriptView::read_line() {
  std::string line;
  for (;;) {
    const int byte = console_.read_input_byte();
    if (byte == Console::kInterrupted) {
      hook_.statement_hook();
      continue;
    }
    if (byte == Console::kEndOfInput) {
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

}  // namespace torgen::quiz
