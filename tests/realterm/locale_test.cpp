// The tests on real terminals in whatever locale they are run: with LANG unset (as
// `su - user` leaves it), POSIX, or a Latin-1 locale, the terminals whose encoding
// follows the locale (xterm, screen, VTE's xfce4-terminal) still talk UTF-8 with their
// programs, and torgen's naming screen and entry form are the model's.
#include <locale.h>
#include <signal.h>
#include <stdlib.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

// The caller's locale: the value of LANG, nullptr for none; LC_ALL and LANGUAGE are
// unset in each case.
struct LocaleCase {
  const char* name;  // in test names
  const char* lang;
  TerminalKind kind;
};

[[maybe_unused]] void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << terminal_name(c.kind) << " with LANG " << (c.lang != nullptr ? c.lang : "unset");
}

class CallerLocale : public RealTermTest, public testing::WithParamInterface<LocaleCase> {};

TEST_P(CallerLocale, TerminalShowsTheModelsScreens) {
  const LocaleCase& c = GetParam();
  unsetenv("LC_ALL");
  unsetenv("LANGUAGE");
  if (c.lang == nullptr) {
    unsetenv("LANG");
  } else {
    if (setlocale(LC_ALL, c.lang) == nullptr)
      GTEST_SKIP() << "the locale " << c.lang << " is not installed (scripts/setup-debian.sh --tests makes it)";
    setlocale(LC_ALL, "C");
    setenv("LANG", c.lang, 1);
  }
  open(c.kind);
  if (IsSkipped()) return;
  drive(kToTheVerse);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

std::vector<LocaleCase> locale_cases() {
  std::vector<LocaleCase> out;
  for (const TerminalKind kind : {TerminalKind::kXterm, TerminalKind::kScreen, TerminalKind::kXfce4Terminal}) {
    out.push_back({"LangUnset", nullptr, kind});
    out.push_back({"Posix", "POSIX", kind});
    out.push_back({"Latin1", "en_US.ISO-8859-1", kind});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Locales, CallerLocale, testing::ValuesIn(locale_cases()),
                         [](const testing::TestParamInfo<LocaleCase>& p) {
                           return std::string(terminal_info(p.param.kind).test_name) + p.param.name;
                         });

}  // namespace
}  // namespace torgen::realterm
