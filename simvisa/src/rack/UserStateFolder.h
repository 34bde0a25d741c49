#pragma once
// Where the user's programs keep state that outlives a run, as XDG has it: $XDG_STATE_HOME when it
// names an absolute folder, else ~/.local/state.

#include <string>

namespace simvisa {

// Empty when there is no home folder to be found.
std::string UserStateFolder();

}  // namespace simvisa
