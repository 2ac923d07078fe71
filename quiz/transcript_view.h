// The round as a plain transcript, for redirected streams: each question written as
// UTF-8 lines, each answer and choice read as a line of UTF-8 input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "quiz/round_view.h"
#include "screen/hook.h"

namespace torgen::quiz {

class TranscriptView final : public RoundView {
 public:
  TranscriptView(Console& console, Hook& hook) : console_(console), hook_(hook) {}

  std::optional<std::string> choose(const std::vector<SetEntry>& sets, bool& shuffle) override;
  std::optional<std::string> ask(const RoundModel& round) override;  // throws InputEnded
  Verdict verdict(const RoundModel& round, bool right) override;
  Next end(const RoundModel& round) override;
  Next end_of_study(const StudyEnd& end) override;
  void lock_waiting(const std::string& name, long long seconds) override;
  void failed(const std::string& message) override;

 private:
  std::string read_line();
  std::optional<std::string> reply(std::string_view prompt);
  static std::string missed_text(const std::vector<Question>& missed);

  Console& console_;
  Hook& hook_;
  bool after_cr_ = false;  // the last byte read was a carriage return
};

}  // namespace torgen::quiz
