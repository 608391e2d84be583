#pragma once

// The strs commands for case styles (to-camel, to-pascal, to-snake,
// to-kebab, to-constant, to-title, to-slug): the processors' engine
// (transforms/case_style.h), so a script and the "Case:" commands give the
// same result. Each line of the text is converted on its own.

#include "tesk/inst.h"

namespace tesk::modules {

void addCaseStyleCommands(Module& m);

}  // namespace tesk::modules
