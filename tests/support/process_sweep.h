// Ending the processes a test started that left its process group and session on
// their own (tmux's server, screen's SCREEN, a terminal's helpers): each is found by
// a variable the test put into the environment it started them with.
#pragma once

#include <string>

namespace torgen::test {

// Every process of this user (of any user for root) whose environment holds
// NAME=VALUE, but this one:
// sends SIGTERM, waits up to 2 s for them to end, then SIGKILL to the rest. Returns
// how many it found.
int end_processes_marked(const std::string& name, const std::string& value);

}  // namespace torgen::test
