// The authoring flow: torgen's main line as twelve states, from naming a question
// set, through the entry form and its prompts, to the program-disk prompt and the
// hand-off to the quiz program NIVOR.
//
// Each state is a flat sequence of lines. Every line starts with at(offset), which
// records where in the flow it stands (the address an error report shows) and runs
// the statement hook; then it calls one operation, or tests and jumps. A state
// returns the state the flow goes to next. Screen positions are (row, column), from 1.
//
// The driver runs the states one after another and is the only place that catches
// what the operations throw: a numbered error goes to the trap or to the report, a
// break and the end of redirected input go to the take-down.
#include "flow/flow.h"

#include <cstdint>
#include <string>

#include "keyboard/keyboard.h"
#include "keyboard/text.h"
#include "qset/qset_file.h"
#include "screen/screen.h"
#include "errors/error.h"
#include "supervision/failed_start.h"
#include "supervision/handoff.h"
#include "supervision/supervisor.h"

namespace torgen {

namespace {

// The states of the flow; also the labels the error trap continues at.
enum class State : int {
  kStart,
  kNaming,
  kEntry,
  kConfirm,
  kReenter,
  kStore,
  kAnotherQuestion,
  kAnotherSet,
  kSetDecision,
  kDiskPrompt,
  kDiskWait,
  kWrongDisk,
};

// The segment of every address in the flow; each line has its own offset.
constexpr std::uint16_t kFlowSegment = 0x1F4A;

constexpr std::string_view kNamingInstruction =
    "DO NOT ENTER AN EXTENSION!  THE FILE NAME WILL BE GIVEN A .DAT EXTENSION.";
constexpr std::string_view kNamingPrompt = "WHAT IS THE NAME FOR THIS QUESTION SET";
constexpr std::string_view kNameTooLong = "NAME CANNOT BE OVER 8 CHARACTERS LONG!";
constexpr std::string_view kBanner = "[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]";
constexpr std::string_view kQuestionCaption = "QUESTION";
constexpr std::string_view kChoicesCaption = "MULTIPLE CHOICE (OPTIONAL)";
constexpr std::string_view kAnswerCaption = "CORRECT ANSWER";
constexpr std::string_view kVerseCaption = "VERSE WHERE QUESTION IS FOUND";
constexpr std::string_view kConfirmPrompt = "IS THE ABOVE CORRECT (Y/N)";
constexpr std::string_view kReenterPrompt = "WOULD YOU LIKE TO RE-ENTER THE QUESTION (Y/N)";
constexpr std::string_view kAnotherQuestionPrompt = "WOULD YOU LIKE TO ENTER ANOTHER QUESTION (Y/N)";
constexpr std::string_view kAnotherSetPrompt = "WOULD YOU LIKE TO ENTER ANOTHER QUESTION SET (Y/N)";
constexpr std::string_view kBlankData = "YOU CANNOT ENTER BLANK DATA INTO FILE, PRESS ANY KEY TO RE-ENTER!";
constexpr std::string_view kDiskPrompt = "PLACE YOUR PROGRAM DISK BACK INTO DRIVE AND PRESS ANY KEY TO CONTINUE!";
constexpr std::string_view kHardDiskNote = "(DISREGARD IF YOU ARE USING A HARD DISK, JUST PRESS ANY KEY TO CONTINUE)";
constexpr std::string_view kWrongDisk = "YOU HAVE PLACED THE WRONG DISK INTO DRIVE, OR DISK HAS BEEN DAMAGED!";
constexpr std::string_view kPressAnyKey = "PRESS ANY KEY TO CONTINUE";
constexpr std::string_view kQuizProgram = "NIVOR";

constexpr std::int16_t kSetNameLimit = 8;
constexpr std::int16_t kQuestionLimit = 74;
constexpr std::int16_t kChoicesLimit = 74;
constexpr std::int16_t kAnswerLimit = 22;
constexpr std::int16_t kVerseLimit = 22;

// Whether a reply is exactly `letter`.
bool is(const Text& reply, std::string_view letter) { return compare_text(reply, letter) == 0; }

// The flow's subsystems, its texts, its states and its driver.
class Flow {
 public:
  Flow(Console& console, ScreenState& state, KeyWatcher& watcher, char** argv, char** envp)
      : screen_(state, console),
        hook_(watcher, screen_, console),
        keyboard_(screen_, console, hook_),
        files_(&hook_),
        supervisor_(screen_, console, files_),
        argv_(argv),
        envp_(envp) {}

  // Runs the states from START until the run ends; returns the exit status.
  int run() {
    State state = State::kStart;
    for (;;) {
      try {
        state = run_state(state);
      } catch (const RuntimeError& error) {
        const std::optional<int> label = supervisor_.take_error(error, location_);
        if (!label) {
          if (storing_ && !files_.record_stored()) {
            supervisor_.give_back_on_report(files_.last_path(), format_record(record_));
          }
          return supervisor_.report_and_terminate(error, location_);
        }
        state = static_cast<State>(*label);
      } catch (const ProgramBreak&) {
        return supervisor_.terminate_program(/*after_break=*/true);
      } catch (const ProgramEnd&) {
        return supervisor_.terminate_program();
      }
    }
  }

 private:
  // The start of a line: its address, then the statement hook.
  void at(std::uint16_t offset) {
    location_.offset = offset;
    hook_.statement_hook();
  }

  // The start of a line while a record is being stored: a break is only noted, and
  // acted on at the first line after the record is in the file, wherever during the
  // store it came (also while the open waits for another program's lock).
  void at_in_store(std::uint16_t offset) {
    location_.offset = offset;
    hook_.poll_events();
  }

  State run_state(State state) {
    switch (state) {
      case State::kStart: return start();
      case State::kNaming: return naming();
      case State::kEntry: return entry();
      case State::kConfirm: return confirm();
      case State::kReenter: return reenter();
      case State::kStore: return store();
      case State::kAnotherQuestion: return another_question();
      case State::kAnotherSet: return another_set();
      case State::kSetDecision: return set_decision();
      case State::kDiskPrompt: return disk_prompt();
      case State::kDiskWait: return disk_wait();
      case State::kWrongDisk: return wrong_disk();
    }
    return State::kStart;
  }

  // START: every text empty, no file open, no trap, then a clear screen.
  State start() {
    at(0x0010); reset_state();
    at(0x0018); screen_.clear_screen();
    return State::kNaming;
  }

  // NAMING: the naming screen; a name of more than 8 characters is refused.
  State naming() {
    at(0x0020); screen_.move_cursor(16, 4);
    at(0x0028); screen_.print_line(std::string(75, ' '));
    at(0x0030); screen_.move_cursor(16, 4);
    at(0x0038); screen_.print_line(kNamingInstruction);
    at(0x0040); screen_.move_cursor(10, 10);
    at(0x0048); screen_.print_line(std::string(71, ' '));
    at(0x0050); screen_.move_cursor(10, 10);
    at(0x0058); screen_.print_text(kNamingPrompt);
    at(0x0060); keyboard_.read_answer(set_name_);
    at(0x0068); if (text_length(set_name_) <= kSetNameLimit) return named();
    at(0x0070); screen_.beep();
    at(0x0078); screen_.move_cursor(16, 22);
    at(0x0080); screen_.print_line(kNameTooLong);
    return State::kNaming;
  }

  // NAMING, accepted: the set name becomes the question set file name.
  State named() {
    at(0x0090); assign_text(set_name_, concat_text(set_name_, ".DAT"));
    return State::kEntry;
  }

  // ENTRY: the graphics-mode form; a field over its limit beeps and starts it again.
  State entry() {
    at(0x00A0); screen_.clear_screen();
    at(0x00A8); screen_.set_graphics_mode();
    at(0x00B0); screen_.draw_box(0, 0, 639, 199);
    at(0x00B8); screen_.move_cursor(1, 4);
    at(0x00C0); screen_.print_line(kBanner);
    at(0x00C8); screen_.move_cursor(3, 3);
    at(0x00D0); screen_.print_line(kQuestionCaption);
    at(0x00D8); screen_.draw_box(20, 28, 620, 49);
    at(0x00E0); screen_.move_cursor(5, 4);
    at(0x00E8); keyboard_.read_line(record_.question_line1);
    at(0x00F0); screen_.move_cursor(6, 4);
    at(0x00F8); keyboard_.read_line(record_.question_line2);
    at(0x0100); if (text_length(record_.question_line1) > kQuestionLimit ||
                    text_length(record_.question_line2) > kQuestionLimit) return refused();
    at(0x0108); screen_.move_cursor(8, 3);
    at(0x0110); screen_.print_line(kChoicesCaption);
    at(0x0118); screen_.draw_box(20, 68, 620, 82);
    at(0x0120); screen_.move_cursor(10, 4);
    at(0x0128); keyboard_.read_line(record_.choices);
    at(0x0130); if (text_length(record_.choices) > kChoicesLimit) return refused();
    at(0x0138); screen_.move_cursor(13, 3);
    at(0x0140); screen_.print_line(kAnswerCaption);
    at(0x0148); screen_.draw_box(20, 108, 200, 123);
    at(0x0150); screen_.move_cursor(15, 4);
    at(0x0158); keyboard_.read_line(record_.answer);
    at(0x0160); assign_text(record_.answer, to_upper(record_.answer));
    at(0x0168); if (text_length(record_.answer) > kAnswerLimit) return refused();
    at(0x0170); screen_.move_cursor(18, 3);
    at(0x0178); screen_.print_line(kVerseCaption);
    at(0x0180); screen_.draw_box(20, 147, 200, 163);
    at(0x0188); screen_.move_cursor(20, 4);
    at(0x0190); keyboard_.read_line(record_.verse);
    at(0x0198); if (text_length(record_.verse) > kVerseLimit) return refused();
    return State::kConfirm;
  }

  // ENTRY, a field too long: the bell, then the form from its first step.
  State refused() {
    screen_.beep();
    return State::kEntry;
  }

  // CONFIRM: "Y" stores the question, anything else asks about re-entering it.
  State confirm() {
    at(0x01A0); screen_.move_cursor(23, 27);
    at(0x01A8); screen_.print_text(kConfirmPrompt);
    at(0x01B0); keyboard_.read_answer(confirm_reply_);
    at(0x01B8); assign_text(confirm_reply_, to_upper(confirm_reply_));
    at(0x01C0); if (is(confirm_reply_, "Y")) return State::kStore;
    return State::kReenter;
  }

  // REENTER: "Y" shows a fresh form, anything else drops the question.
  State reenter() {
    at(0x01D0); screen_.move_cursor(23, 18);
    at(0x01D8); screen_.print_text(kReenterPrompt);
    at(0x01E0); keyboard_.read_answer(reenter_reply_);
    at(0x01E8); assign_text(reenter_reply_, to_upper(reenter_reply_));
    at(0x01F0); if (is(reenter_reply_, "Y")) return State::kEntry;
    return State::kAnotherSet;
  }

  // STORE: a question without text stops with a key wait; any other is appended.
  State store() {
    at(0x0200); if (!(record_.question_line1.empty() && record_.question_line2.empty())) return append();
    at(0x0208); screen_.move_cursor(23, 8);
    at(0x0210); screen_.print_line(kBlankData);
    for (;;) {
      at(0x0218); key_text_ = keyboard_.poll_key();
      at(0x0220); if (!key_text_.empty()) break;
    }
    return State::kEntry;
  }

  // STORE, a question with text: one record appended, the file closed again.
  // A report from here until the record is stored gives the question back.
  State append() {
    storing_ = true;
    at(0x0230); files_.open_for_append(set_name_);
    at_in_store(0x0238); files_.write_record(record_);
    at_in_store(0x0240); files_.close_file();
    storing_ = false;
    return State::kAnotherQuestion;
  }

  // ANOTHER_QUESTION: only "N" leaves the form.
  State another_question() {
    at(0x0250); screen_.move_cursor(23, 18);
    at(0x0258); screen_.print_text(kAnotherQuestionPrompt);
    at(0x0260); keyboard_.read_answer(another_question_reply_);
    at(0x0268); assign_text(another_question_reply_, to_upper(another_question_reply_));
    at(0x0270); if (is(another_question_reply_, "N")) return State::kAnotherSet;
    return State::kEntry;
  }

  // ANOTHER_SET: the reply is kept for SET_DECISION.
  State another_set() {
    at(0x0280); screen_.move_cursor(23, 16);
    at(0x0288); screen_.print_text(kAnotherSetPrompt);
    at(0x0290); keyboard_.read_answer(another_set_answer_);
    at(0x0298); assign_text(another_set_answer_, to_upper(another_set_answer_));
    return State::kSetDecision;
  }

  // SET_DECISION: only "N" ends the authoring; anything else starts a new set.
  State set_decision() {
    at(0x02A0); if (is(another_set_answer_, "N")) return State::kDiskPrompt;
    return State::kStart;
  }

  // DISK_PROMPT: the request for the program disk on a cleared screen.
  State disk_prompt() {
    at(0x02B0); screen_.clear_screen();
    at(0x02B8); screen_.move_cursor(12, 5);
    at(0x02C0); screen_.print_line(kDiskPrompt);
    at(0x02C8); screen_.move_cursor(14, 5);
    at(0x02D0); screen_.print_line(kHardDiskNote);
    return State::kDiskWait;
  }

  // DISK_WAIT: the trap registered on every pass; a key starts the quiz program.
  State disk_wait() {
    for (;;) {
      at(0x02E0); supervisor_.set_error_trap(static_cast<int>(State::kWrongDisk));
      at(0x02E8); key_text_ = keyboard_.poll_key();
      at(0x02F0); if (!key_text_.empty()) break;
    }
    at(0x02F8); run_program(kQuizProgram, argv_, envp_, [this] { supervisor_.take_down_for_handoff(); });
  }

  // WRONG_DISK: reached through the trap; the message, a key, then the disk prompt again.
  State wrong_disk() {
    supervisor_.note_failed_start(failed_start_line(kQuizProgram, supervisor_.error_number));
    at(0x0300); screen_.move_cursor(18, 7);
    at(0x0308); screen_.print_line(kWrongDisk);
    at(0x0310); screen_.move_cursor(19, 27);
    at(0x0318); screen_.print_line(kPressAnyKey);
    for (;;) {
      at(0x0320); key_text_ = keyboard_.poll_key();
      at(0x0328); if (!key_text_.empty()) break;
    }
    at(0x0330); return static_cast<State>(supervisor_.resume_at(static_cast<int>(State::kSetDecision)));
  }

  // reset_state: every text empty, every file closed, the trap forgotten, the
  // graphics state reset. Draws nothing.
  void reset_state() {
    set_name_.clear();
    record_ = QuestionRecord{};
    confirm_reply_.clear();
    reenter_reply_.clear();
    another_question_reply_.clear();
    another_set_answer_.clear();
    key_text_.clear();
    files_.close_file();
    supervisor_.trap_label.reset();
    screen_.reset_state();
  }

  Screen screen_;
  Hook hook_;
  Keyboard keyboard_;
  QsetWriter files_;
  Supervisor supervisor_;
  char** argv_;
  char** envp_;
  ErrorLocation location_{kFlowSegment, 0};

  // The texts of the flow.
  Text set_name_;  // from ENTRY on, the question set file name
  QuestionRecord record_;
  Text confirm_reply_;
  Text reenter_reply_;
  Text another_question_reply_;
  Text another_set_answer_;
  Text key_text_;
  bool storing_ = false;  // a confirmed question is being stored
};

}  // namespace

int run_flow(Console& console, ScreenState& screen, KeyWatcher& watcher, char** argv, char** envp) {
  Flow flow(console, screen, watcher, argv, envp);
  return flow.run();
}

}  // namespace torgen
