#pragma once

// The context every processor call receives: the shell's, carrying the
// application's one Tesk interpreter under a key private to the Tesk line
// processor, so no other code can collide with it.

#include <memory>

#include "app/shell.h"

namespace tesk {
class Inst;
}

namespace app {

ShellContext withTeskInst(ShellContext ctx, std::shared_ptr<tesk::Inst> inst);

}  // namespace app
