// The authoring flow: torgen's main line, a state machine from START to the hand-off.
#pragma once

#include "console/console.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

namespace torgen {

// Runs the whole flow on this console and screen; returns the exit status when the
// run ends through the take-down (a successful hand-off never returns).
int run_flow(Console& console, ScreenState& screen, KeyWatcher& watcher, char** argv, char** envp);

}  // namespace torgen
