// The question sets of the working directory as the chooser lists them, and as the
// tools without a screen take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torgen::quiz {

// A set as the chooser shows it.
struct SetEntry {
  std::string name;
  std::uint64_t questions = 0;
  std::uint64_t skipped = 0;
  std::int64_t modified_ns = 0;
  bool readable = true;
  bool busy = false;  // locked by another program when the chooser looked
};

// Every set here, counted without waiting for a lock, newest first.
std::vector<SetEntry> sets_here();

// The sets a tool without a screen reads: those `named`, or else every set here in
// name order; nothing, after a line on standard error, where neither gives one.
std::optional<std::vector<std::string>> named_or_here(const std::vector<std::string>& named);

// A set's line on the chooser, its name as `name` gives it: the counts and the time
// it was written, or why it cannot be played.
std::string entry_text(const SetEntry& entry, std::string name);

}  // namespace torgen::quiz
