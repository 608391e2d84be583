#pragma once

// The strs commands that count characters (code points) where the older
// ones count bytes: chars, count, slice, index, contains, repeat, reverse
// (by grapheme, so "é" written as e and a combining accent stays whole),
// lines and words.

#include "tesk/inst.h"

namespace tesk::modules {

void addCharCommands(Module& m);

}  // namespace tesk::modules
