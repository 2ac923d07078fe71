// The sets of the working directory: counted for the chooser, newest first, and by name for the tools.
#include "quiz/set_list.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "qset/qset_file.h"
#include "qset/qset_reader.h"
#include "screen/cp437.h"
#include "posix/write_all.h"

namespace torgen::quiz {

namespace {

// A look at a set's lock that does not wait: the chooser shows a set being written
// as busy.
class NoWait final : public LockWaiter {
 public:
  // Lists the question sets of the directory, words each as a row of the chooser, and gives the
  // tools their set names. sets_here opens and counts each file with this zero wait, so a locked
  // set does not hold up the list. A set that is busy or fails to read becomes a flag on its
  // entry, which entry_text turns into words, and the other sets are still listed.
  std::chrono::milliseconds limit() const override { return std::chrono::milliseconds(0); }
};

}  // namespace

std::vector<SetEntry> sets_here() {
  std::vector<SetEntry> entries;
  for (const std::string& name : list_set_files(".")) {
    SetEntry entry;
    entry.name = name;
    try {
      SetFile file(name, shown_utf8(name));
      // Stored before the count, so a set whose count fails still sorts by its time.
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
    // Equal times fall back on the name, so the order does not depend on how the directory was
    // read.
    return a.name < b.name;
  });
  return entries;
}

std::string entry_text(const SetEntry& e, std::string name) {
  // Pads short names so that the columns line up; a longer name is kept whole and pushes its row
  // to the right.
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
    // The pattern gives 16 characters and a closing zero, which fit in the 20.
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    text += when;
  }
  return text;
}

std::optional<std::vector<std::string>> named_or_here(const std::vector<std::string>& named) {
  // Names given are returned as they stand, in their order and unchecked; only names found here
  // are sorted.
  if (!named.empty()) return named;
  std::vector<std::string> names = list_set_files(".");
  if (names.empty()) {
    write_all(STDERR_FILENO, "nivor: no question sets (*.DAT) in this directory\n");
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace torgen::quiz
