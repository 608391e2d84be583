#pragma once

// The Tesk module "cmds": scripts run the host's processors, built-in or
// the user's own, by key.
//
//   cmds:run KEY TEXT ?ANSWER...?  the processor's output text; an
//                                analyser gives its message; a prompted
//                                processor needs one ANSWER per question
//   cmds:list                    the keys, in registry order
//
//   cmds:run join-lines-with-commas (cmds:run sort-lines-asc "b\na")   # a,b
//
// A failing processor fails the command with the processor's message. The
// processors see the host's context (the catalog of processors, the Tesk
// line processor's interpreter, the host's cancellation), and a user
// command run from a script runs with the calling evaluation's
// cancellation and one level deeper (see user_command.h).

#include <atomic>
#include <memory>

#include "processors/context.h"
#include "tesk/inst.h"

namespace processors {

// What the cmds module of one interpreter runs processors with. A host
// whose context exists only after the interpreter (the application's: the
// context carries the interpreter itself) binds it later, and unbinds it
// before the interpreter goes, since the context would otherwise keep its
// own interpreter alive.
class CmdsHost {
 public:
  // depth: how deep in user commands the interpreter runs (0 for the
  // host's own interpreters).
  explicit CmdsHost(int depth = 0) : depth_(depth) {}
  CmdsHost(Context ctx, int depth) : ctx_(std::make_shared<const Context>(std::move(ctx))), depth_(depth) {}

  void bind(Context ctx) { ctx_.store(std::make_shared<const Context>(std::move(ctx))); }
  void unbind() { ctx_.store(nullptr); }
  [[nodiscard]] std::shared_ptr<const Context> context() const { return ctx_.load(); }
  [[nodiscard]] int depth() const { return depth_; }

 private:
  std::atomic<std::shared_ptr<const Context>> ctx_;
  int depth_;
};

tesk::Module cmdsModule(std::shared_ptr<const CmdsHost> host);

// The standard modules and cmds, for the interpreters of hosts.
std::vector<tesk::InstOption> modulesWithCmds(std::shared_ptr<const CmdsHost> host);

}  // namespace processors
