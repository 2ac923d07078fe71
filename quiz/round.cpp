// The quiz round's driver: the chooser and rounds until the player quits, each set
// read once when its round starts, the round's model (quiz/round_model.h) moved on
// by what its view (the screen, or the plain transcript for redirected streams)
// collects, and every way out of the program.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "qset/qset_file.h"
#include "qset/qset_reader.h"
#include "quiz/play_questions.h"
#include "quiz/quiz.h"
#include "quiz/round_model.h"
#include "quiz/round_texts.h"
#include "quiz/screen_view.h"
#include "quiz/set_list.h"
#include "quiz/set_questions.h"
#include "quiz/stderr_wait.h"
#include "quiz/study_round.h"
#include "quiz/study_state.h"
#include "quiz/transcript_view.h"
#include "screen/cp437.h"
#include "screen/screen.h"
#include "errors/error.h"
#include "supervision/supervisor.h"

namespace torgen::quiz {

namespace {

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
        study_(options.study),
        plain_(!console.input_is_console() || !console.output_is_console()) {
    if (plain_) {
      view_ = std::make_unique<TranscriptView>(console_, hook_);
    } else {
      view_ = std::make_unique<ScreenView>(screen_, hook_, keyboard_, console_);
    }
  }

  int run() {
    int status = 0;
    try {
      status = main_line();
    } catch (const ProgramBreak&) {
      const int end = supervisor_.terminate_program(/*after_break=*/true);
      if (round_.has_set()) console_.write_plain(score_line(round_) + "\r\n");
      return end;
    } catch (const InputEnded&) {
      // The input ended in the middle of a round: it ends there, with its score.
      if (round_.has_set() && !round_.over()) console_.write_plain("\r\nEND OF THE ROUND: " + score_line(round_) + "\r\n");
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
    std::optional<std::string> path;  // the set named, else the chooser's
    if (!options_.sets.empty()) path = options_.sets.front();
    for (;;) {
      if (!path) path = choose();
      if (!path) return no_sets_ ? 1 : 0;
      if (!start_set(*path)) return 1;
      const std::optional<RoundView::Next> next = study_ ? study() : rounds();
      if (!next) return 1;
      if (*next == RoundView::Next::kQuit) return 0;
      path.reset();  // another set
    }
  }

  // Rounds of the set taken, the missed questions again as often as the player asks;
  // then the player's choice: another set, or quit.
  RoundView::Next rounds() {
    round_.start_round();
    for (;;) {
      play();
      const RoundView::Next next = view_->end(round_);
      if (next != RoundView::Next::kAgain) return next;
      round_.start_again();
    }
  }

  // The set to play, or nothing when the player quits (or there is none).
  std::optional<std::string> choose() {
    round_.leave_set();
    const std::vector<SetEntry> entries = sets_here();
    no_sets_ = entries.empty();
    std::optional<std::string> chosen = view_->choose(entries, shuffle_);
    study_ = view_->chosen_to_study();
    return chosen;
  }

  // A study session of the set taken; the player's choice at its end, nothing (with
  // the message shown) when its state cannot be read or saved.
  std::optional<RoundView::Next> study() {
    try {
      StudyRound session(*view_, round_, options_.new_per_day.value_or(kNewPerDay));
      return session.run(final_message_);
    } catch (const StudyStateError& error) {
      const std::string message = "nivor: " + shown_utf8(error.what());
      final_message_ += message + "\n";
      view_->failed(message);
      return std::nullopt;
    }
  }

  // Reads the set into the model; false (with the message shown) when it cannot be read.
  bool start_set(const std::string& path) {
    try {
      SetQuestions questions;
      if (named_ && named_->path() == path) {
        questions = std::move(*named_);  // the set named on the command line, read before the console
        named_.reset();
      } else {
        ViewWait waiter(*this, path);
        questions = SetQuestions::load(path, waiter);
      }
      std::optional<std::uint64_t> seed;
      if (shuffle_ && !study_) seed = options_.seed ? *options_.seed : fresh_seed();
      round_.take_set(std::move(questions), path, seed);
      return true;
    } catch (const SetFileError& error) {
      const std::string message = std::string("nivor: ") + error.what();
      final_message_ = message + "\n";
      view_->failed(message);
      return false;
    }
  }

  // Asks the round's questions until the last, or until the player ends the round.
  void play() {
    AnswerWatcher nobody;
    play_questions(*view_, round_, nobody);
  }

  // The wait for a set that another program is writing, with the console up: the
  // view's note, and sleeps that a break ends (the hook throws ProgramBreak).
  class ViewWait final : public LockWaiter {
   public:
    ViewWait(Quiz& quiz, const std::string& name) : quiz_(quiz), name_(name) {}
    void waiting() override {
      quiz_.view_->lock_waiting(name_, std::chrono::duration_cast<std::chrono::seconds>(limit()).count());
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

  static std::uint64_t fresh_seed() {
    std::random_device device;
    return 1 + (static_cast<std::uint64_t>(device()) % 999999);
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
  bool study_;  // the set taken is studied, not played as a round
  bool plain_;
  std::unique_ptr<RoundView> view_;
  bool no_sets_ = false;
  std::string final_message_;
  RoundModel round_;
};

}  // namespace

std::optional<int> prepare_round(Options& options, std::optional<SetQuestions>& named) {
  if (options.sets.empty()) return std::nullopt;
  const std::string& name = options.sets.front();
  const std::string path = find_set_file(name);
  if (path.empty()) {
    const std::string message = "nivor: " + shown_utf8(name) + ": no such question set\n";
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
