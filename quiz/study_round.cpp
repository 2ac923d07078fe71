// A study session played: the round's model and view, the schedule's session, the
// state file saved after each answer that moves a card.
#include "quiz/study_round.h"

#include <ctime>

#include "quiz/play_questions.h"
#include "quiz/study_session.h"
#include "quiz/study_set.h"
#include "quiz/study_state.h"
#include "screen/cp437.h"

namespace torgen::quiz {

namespace {

// One study session over the model and the view.
class Session final : public AnswerWatcher {
 public:
  Session(RoundView& view, RoundModel& round, const StudySet& set, StudyState& state,
          std::vector<std::optional<Card>>& cards, std::vector<std::size_t> plan, Day today)
      : view_(view), round_(round), set_(set), state_(state), cards_(cards), session_(cards, plan, today) {
    std::vector<std::uint32_t> picked;
    picked.reserve(plan.size());
    for (const std::size_t q : plan) picked.push_back(static_cast<std::uint32_t>(set.index[q]));
    round_.start_with(std::move(picked));
  }

  // Plays the questions until none is left or the player ends the session: first the
  // day's, then the missed ones once more. Fills `end` with the first answers' score.
  void play(StudyEnd& end) {
    const bool finished = play_round();
    end.asked = round_.asked();
    end.right = round_.right();
    end.missed = round_.missed();
    if (!finished || round_.missed().empty()) return;
    round_.start_again();
    play_round();
  }

 private:
  // One round of the model; false when the player ended it.
  bool play_round() {
    try {
      return play_questions(view_, round_, *this);
    } catch (const InputEnded&) {
      round_.end_round();  // the end of redirected input ends the session as Esc does
      return false;
    }
  }

  // Each first answer moves its card, and the card is saved at once.
  void judged(bool right) override { save_if(session_.answer(right)); }
  void counted_right() override { save_if(session_.count_as_right()); }

  // Saves the card of the question just answered when the answer moved it.
  void save_if(bool moved) {
    if (!moved) return;
    const std::size_t q = *session_.last_question();
    state_.save(set_.keys[q], *cards_[q]);
  }

  RoundView& view_;
  RoundModel& round_;
  const StudySet& set_;
  StudyState& state_;
  std::vector<std::optional<Card>>& cards_;
  StudySession session_;
};

}  // namespace

RoundView::Next StudyRound::run(std::string& notices) {
  const StudySet set = study_set_of(round_.questions());
  StudyState state(state_directory(), set.path);
  // The notice names the state's path, which the environment gives: shown without a control.
  const std::string first_notice = state.notice();
  if (!first_notice.empty()) notices += shown_utf8(first_notice) + "\n";
  const Day today = local_day(std::time(nullptr));
  std::vector<std::optional<Card>> cards = set.cards_in(state.cards());
  StudyEnd end;
  end.name = round_.name();
  end.skipped = round_.skipped();
  {
    Session session(view_, round_, set, state, cards, day_plan(cards, today, new_limit_), today);
    session.play(end);
  }
  if (state.notice() != first_notice) notices += shown_utf8(state.notice()) + "\n";  // a file damaged meanwhile
  end.progress = progress_of(cards, today, new_limit_);
  return view_.end_of_study(end);
}

}  // namespace torgen::quiz
