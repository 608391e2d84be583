#pragma once

// The lists commands that order, pair and count items: sort, reverse, zip,
// enumerate, count and tally. Each makes a new list and leaves its source alone.

#include "tesk/inst.h"

namespace tesk::modules {

void addOrderCommands(Module& m);

}  // namespace tesk::modules
