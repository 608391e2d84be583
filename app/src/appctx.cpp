#include "appctx.h"

#include "processors/processors.h"

namespace app {

ShellContext withTeskInst(ShellContext ctx, std::shared_ptr<tesk::Inst> inst) {
  // Derived, not replaced: the cancellation flag stays the shell's, so
  // quitting still reaches a Tesk run.
  ctx.values = processors::withTeskInst(ctx.values, std::move(inst));
  return ctx;
}

}  // namespace app
