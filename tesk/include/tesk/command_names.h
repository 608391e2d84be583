#pragma once

// The vocabulary an instance knows, for listings and help: the names of the
// root scope's commands and macros, sorted, each once. They are the core
// commands and macros, the modules' commands ("strs:to-upper") and the
// procedures a script defined at the top level.

#include <string>
#include <vector>

#include "tesk/inst.h"

namespace tesk {

[[nodiscard]] std::vector<std::string> commandNames(Inst& inst);

}  // namespace tesk
