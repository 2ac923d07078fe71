// The study state file: its exact text, what it refuses, where it lives, keys of
// questions, a damaged file kept aside, and saves that survive kill -9 and two
// sessions at once (forced with child processes).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "quiz/study_state.h"
#include "support/temp_dir.h"

namespace torgen::quiz {
namespace {

// Checks the study state at two levels. The text tests call state_text, parse_state, question_key
// and the path functions directly, while the fixture tests go through StudyState in a temporary
// directory and then look at the bytes and names left on disk. The two tests that fork let child
// processes save and have the parent judge the file afterwards; both sides build cards with
// card_of, so the parent can work out what a key must hold. Dates come from d, which dereferences
// the parsed day unchecked, so its text must be a valid date.
Day d(const char* text) { return *parse_day(text); }

// A file that cannot be opened reads as an empty string, which parse_state then refuses, so a
// missing state shows up as a failed parse.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line opens it.
void write_all(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Sorted because readdir promises no order and a caller compares the result with a fixed list.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* handle = ::opendir(dir.c_str());
  while (const dirent* e = ::readdir(handle)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

class StudyStateFile : public ::testing::Test {
 protected:
  test::TempDir root_{"study-state"};
  // Built from root_, so it must stay declared after it. The fixture does not create this
  // directory; StudyState has to.
  std::string dir_ = root_.path() + "/nivor";
};

TEST(StudyStateText, ExactTextAndBackAgain) {
  Cards cards;
  // The larger key goes in first, yet the text below lists the smaller one first: cards are
  // written in key order, and parse_state refuses any other.
  cards[0x0f3c9a2b71d4e856] = Card{3, d("2027-01-03"), d("2026-12-28")};
  cards[0x0000000000000001] = Card{1, d("2027-01-02"), d("2027-01-02")};
  const std::string text = state_text(cards, "/home/ann/my quiz/100%.DAT");
  // A card line is the key in 16 hex digits, the box, the last day and the first day. In the path
  // a space becomes %20 and the percent sign itself %25, so an escape cannot be confused with a
  // literal percent; the end line carries the number of cards.
  EXPECT_EQ(text,
            "nivor study state 1\n"
            "set /home/ann/my%20quiz/100%25.DAT\n"
            "0000000000000001 1 2027-01-02 2027-01-02\n"
            "0f3c9a2b71d4e856 3 2027-01-03 2026-12-28\n"
            "end 2\n");
  std::string why;
  const std::optional<Cards> back = parse_state(text, why);
  ASSERT_TRUE(back) << why;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ(back->at(0x0f3c9a2b71d4e856).box, 3);
  EXPECT_EQ(back->at(0x0f3c9a2b71d4e856).last, d("2027-01-03"));
  EXPECT_EQ(back->at(0x0f3c9a2b71d4e856).first, d("2026-12-28"));
}

TEST(StudyStateText, WhatIsNotAStateIsRefusedWithItsReason) {
  const std::string head = "nivor study state 1\nset /x\n";
  const std::string card = "0000000000000001 1 2027-01-02 2027-01-02\n";
  const struct {
    // A std::string, since one case holds a NUL byte at which a C string would stop.
    std::string text;
    const char* why;
  } cases[] = {
      {"", "not a study state file"},
      {"hello\n", "not a study state file"},
      {"nivor study state 2\nanything\n", "made by a newer nivor (version 2)"},
      {"nivor study state 10\n", "made by a newer nivor (version 10)"},
      {"nivor study state 0\n", "not a study state file"},
      {"nivor study state 1\n", "damaged at line 2"},
      {head, "cut short at line 3"},
      {head + card, "cut short at line 4"},
      {head + card + "end 1", "cut short at line 4"},       // the last line's LF lost
      {head + card + "end 2\n", "damaged at line 4"},       // a card lost
      {head + card + "end 1\nmore\n", "damaged at line 4"}, // bytes after the end
      {head + card + card + "end 2\n", "damaged at line 4"},  // one key twice
      {head + "0000000000000002 1 2027-01-02 2027-01-02\n" + card + "end 2\n", "damaged at line 4"},  // out of order
      {head + "0000000000000001 6 2027-01-02 2027-01-02\nend 1\n", "damaged at line 3"},
      {head + "0000000000000001 0 2027-01-02 2027-01-02\nend 1\n", "damaged at line 3"},
      {head + "000000000000000G 1 2027-01-02 2027-01-02\nend 1\n", "damaged at line 3"},
      {head + "0000000000000001 1 2027-01-02 2027-01-03\nend 1\n", "damaged at line 3"},  // first after last
      {head + "0000000000000001 1 2027-02-30 2027-01-03\nend 1\n", "damaged at line 3"},
      {head + "0000000000000001 1 2027-01-02 2027-01-02 \nend 1\n", "damaged at line 3"},
      {std::string("nivor study state 1\nset /x\n0000000000000001 1 2027-01-02 2027-01-02\0\nend 1\n", 73),
       "damaged at line 3"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(parse_state(c.text, why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
  // The smallest valid state: no cards at all, with an end line that says so.
  std::string why;
  EXPECT_TRUE(parse_state(head + "end 0\n", why)) << why;
}

TEST(StudyStateText, AQuestionIsKnownByItsFiveTexts) {
  const std::array<std::string_view, 5> q = {"WHO BUILT", "THE ARK?", "", "NOAH", "GEN 6:14"};
  const QuestionKey key = question_key(q);
  EXPECT_EQ(key, question_key({"WHO BUILT", "THE ARK?", "", "NOAH", "GEN 6:14"}));
  // Any text mended, or texts moved across their bounds, gives another key.
  EXPECT_NE(key, question_key({"WHO BUILT", "THE ARK?", "", "NOAH", "GEN 6:15"}));
  EXPECT_NE(key, question_key({"WHO BUILT ", "THE ARK?", "", "NOAH", "GEN 6:14"}));
  EXPECT_NE(key, question_key({"WHO BUILT THE ARK?", "", "", "NOAH", "GEN 6:14"}));
  // The same five texts with two swapped: the key must depend on order, which a plain sum or xor
  // of one hash per text would not.
  EXPECT_NE(key, question_key({"THE ARK?", "WHO BUILT", "", "NOAH", "GEN 6:14"}));
  // Pinned (worked out apart from this code, in Python): a key must not change between builds.
  EXPECT_EQ(key, 0xd06b430d7f368503u);
}

TEST(StudyStateText, TheDirectoryFollowsXdgAndTheNameThePath) {
  const char* old_xdg = std::getenv("XDG_STATE_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate the pointers getenv returned. Afterwards
  // the pointers serve only to tell an unset variable from an empty one.
  const std::string keep_xdg = old_xdg ? old_xdg : "";
  const std::string keep_home = old_home ? old_home : "";
  ::setenv("HOME", "/home/ann/", 1);
  ::setenv("XDG_STATE_HOME", "/var/state", 1);
  EXPECT_EQ(state_directory(), "/var/state/nivor");
  ::setenv("XDG_STATE_HOME", "relative/state", 1);  // not absolute: ignored, as the XDG rule says
  // HOME was set with a trailing slash, and the result must not double it.
  EXPECT_EQ(state_directory(), "/home/ann/.local/state/nivor");
  ::setenv("XDG_STATE_HOME", "", 1);
  EXPECT_EQ(state_directory(), "/home/ann/.local/state/nivor");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(state_directory(), "/home/ann/.local/state/nivor");
  old_xdg ? ::setenv("XDG_STATE_HOME", keep_xdg.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  old_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");

  // The name keeps the file's own name readable, and its middle part depends on the whole path, so
  // sets of one name in two directories do not share a state.
  const std::string a = state_file_name("/home/ann/GENESIS.DAT");
  EXPECT_TRUE(a.starts_with("GENESIS.DAT-")) << a;
  EXPECT_TRUE(a.ends_with(".study")) << a;
  EXPECT_NE(a, state_file_name("/home/bob/GENESIS.DAT"));
  // Each space, control character, bracket or semicolon turns into one underscore, so the length
  // stays at 13 and no escape sequence reaches a terminal that lists the name.
  EXPECT_EQ(state_file_name("/q/A B\x1b]0;X\x07.DAT").substr(0, 13), "A_B__0_X_.DAT");
  // A leading dot gets an underscore before it, so the state is not a hidden file.
  EXPECT_EQ(state_file_name("/q/.DAT").substr(0, 6), "_.DAT-");
}

TEST_F(StudyStateFile, SavedCardsAreThereForTheNextSession) {
  {
    // The inner block ends this session before the next one opens, so the cards can only come back
    // from the file.
    StudyState state(dir_, "/sets/QUIZ.DAT");
    EXPECT_TRUE(state.cards().empty());
    EXPECT_TRUE(state.notice().empty());
    state.save(7, Card{2, d("2027-01-03"), d("2027-01-03")});
    state.save(9, Card{1, d("2027-01-03"), d("2027-01-03")});
  }
  StudyState again(dir_, "/sets/QUIZ.DAT");
  ASSERT_EQ(again.cards().size(), 2u);
  EXPECT_EQ(again.cards().at(7).box, 2);
  EXPECT_EQ(read_all(again.path()), state_text(again.cards(), "/sets/QUIZ.DAT"));
  // Only the state and its lock, nothing left over.
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{state_file_name("/sets/QUIZ.DAT"),
                                                       state_file_name("/sets/QUIZ.DAT") + ".lock"}));
  // Another set of the same name elsewhere has a state of its own.
  EXPECT_TRUE(StudyState(dir_, "/other/QUIZ.DAT").cards().empty());
}

TEST_F(StudyStateFile, AFileThatCannotBeReadIsKeptAsideNeverOverwritten) {
  for (const std::string& damaged : {std::string("nivor study state 1\nset /x\ngarbage\nend 0\n"),
                                    std::string("nivor study state 2\nfrom the future\n")}) {
    // Each pass starts from an empty directory; otherwise the count of files kept aside would
    // include those of the pass before.
    std::filesystem::remove_all(dir_);
    // This short-lived state creates the directory and tells the path, both needed before the
    // damaged text can be written there.
    const std::string path = StudyState(dir_, "/sets/QUIZ.DAT").path();
    write_all(path, damaged);
    // --progress only reads: it says so and leaves the file.
    const StudyState looked(dir_, "/sets/QUIZ.DAT", /*repair=*/false);
    EXPECT_TRUE(looked.notice().ends_with("; left as it is")) << looked.notice();
    EXPECT_EQ(read_all(path), damaged);

    StudyState state(dir_, "/sets/QUIZ.DAT");
    EXPECT_TRUE(state.cards().empty());
    const std::string& notice = state.notice();
    EXPECT_TRUE(notice.starts_with("nivor: " + path + ": ")) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
    const std::size_t kept = notice.find("; kept as ");
    ASSERT_NE(kept, std::string::npos) << notice;
    // 10 is the length of "; kept as ", so the piece cut out is the bare path up to the comma.
    const std::string aside = notice.substr(kept + 10, notice.find(", the study starts anew") - kept - 10);
    EXPECT_TRUE(aside.starts_with(path + ".damaged-")) << aside;
    EXPECT_EQ(read_all(aside), damaged);
    state.save(1, Card{1, d("2027-01-03"), d("2027-01-03")});
    EXPECT_EQ(read_all(aside), damaged);
    // A second damaged file in the same second gets a name of its own.
    write_all(path, damaged);
    StudyState third(dir_, "/sets/QUIZ.DAT");
    EXPECT_NE(third.notice().find(".damaged-"), std::string::npos);
    EXPECT_EQ(read_all(aside), damaged);
    // Two are expected: one from state and one from third. The read-only look must have added
    // none.
    std::size_t asides = 0;
    for (const std::string& name : names_in(dir_)) asides += name.find(".damaged-") != std::string::npos;
    EXPECT_EQ(asides, 2u);
  }
}

// The cards of the n-th state the saving child writes: keys 0 to n-1.
Card card_of(std::uint64_t key) { return Card{static_cast<int>(key % 5) + 1, d("2027-01-03") + static_cast<Day>(key), d("2027-01-03")}; }

TEST_F(StudyStateFile, AKillAtAnyMomentOfASaveLeavesTheOldStateOrTheNew) {
  // The fixed seed repeats the same delays on each run, though where a kill lands still depends on
  // scheduling.
  std::mt19937 random(12345);
  constexpr int kRounds = 60;
  std::size_t longest = 0;
  int cut_in_a_write = 0;  // kills between the temporary file's creation and its rename
  for (int round = 0; round < kRounds; ++round) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(saved[0]);
      // Nothing may escape into the test framework's copy in the child. The loop has no end of its
      // own, so only an exception leads to exit code 3, which the parent reports as a failure.
      try {
        StudyState state(dir_, "/sets/QUIZ.DAT");
        // Carries on after the cards already on disk: with keys 0 to 4 there, the first save is
        // key 5. This keeps the keys without gaps over all rounds.
        for (std::uint64_t key = state.cards().size();; ++key) {
          state.save(key, card_of(key));
          (void)!::write(saved[1], "s", 1);
        }
      } catch (...) {
      }
      ::_exit(3);
    }
    ::close(saved[1]);
    // After the child's first save of this round, a kill at a moment drawn at random
    // from the next few saves.
    char byte = 0;
    // Blocks until one save has returned. The parent has closed its own write end, so a child that
    // dies before saving gives end of file, and a failure here instead of a hang.
    ASSERT_EQ(::read(saved[0], &byte, 1), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(saved[0]);
    // A temporary file still present means the kill came before the rename. It stays for the next
    // round, whose child must be able to save despite it.
    cut_in_a_write += ::access((dir_ + "/" + state_file_name("/sets/QUIZ.DAT") + ".tmp").c_str(), F_OK) == 0;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own: " << status;
    // The file parses and holds the keys 0 to n-1 exactly: one of the states written.
    std::string why;
    const std::optional<Cards> cards = parse_state(read_all(dir_ + "/" + state_file_name("/sets/QUIZ.DAT")), why);
    ASSERT_TRUE(cards) << "round " << round << ": " << why;
    std::uint64_t key = 0;
    for (const auto& [k, c] : *cards) {
      ASSERT_EQ(k, key++);
      ASSERT_EQ(c.box, card_of(k).box);
      ASSERT_EQ(c.last, card_of(k).last);
    }
    // The byte on the pipe came after save returned, so that card must survive the kill. If the
    // last round left 5 cards, this one must hold at least 6.
    ASSERT_GT(cards->size(), longest) << "each round's first save is kept";
    longest = cards->size();
  }
  // Without such a kill the rounds above would have shown nothing about interrupted saves.
  EXPECT_GT(cut_in_a_write, 0) << "some kills fell inside a save";
}

TEST_F(StudyStateFile, TwoSessionsAtOnceKeepBothTheirAnswers) {
  constexpr std::uint64_t kEach = 150;
  std::vector<pid_t> children;
  for (std::uint64_t session = 0; session < 2; ++session) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      try {
        // Both open the state before either saves, as two studies started at once.
        StudyState state(dir_, "/sets/QUIZ.DAT");
        // The key ranges are 0 to 149 and 1000 to 1149, so neither session overwrites a card of
        // the other.
        for (std::uint64_t n = 0; n < kEach; ++n) state.save(session * 1000 + n, card_of(n));
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    // Both children are started before either is waited for, so that they can run side by side.
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const StudyState state(dir_, "/sets/QUIZ.DAT");
  // 300 cards in all. A save that wrote back only its own session's cards would drop the other's
  // and fall short.
  EXPECT_EQ(state.cards().size(), 2 * kEach);
  for (std::uint64_t n = 0; n < kEach; ++n) {
    EXPECT_TRUE(state.cards().contains(n));
    EXPECT_TRUE(state.cards().contains(1000 + n));
  }
}

TEST(StudyStateText, AThousandQuestionsTakeUnder64KB) {
  Cards cards;
  // The multiplier is odd, so the products stay distinct even when they wrap at 64 bits, and there
  // really are 1000 cards.
  for (std::uint64_t n = 0; n < 1000; ++n) cards[n * 0x9e3779b97f4a7c15ULL] = card_of(n);
  // A card line takes 41 bytes, so 1000 cards make 41,000; the 4096-byte path and the first, set
  // and end lines bring it to about 45,130, against a limit of 65,536.
  EXPECT_LT(state_text(cards, std::string(4096, 'x')).size(), 64u * 1024);
}

}  // namespace
}  // namespace torgen::quiz
