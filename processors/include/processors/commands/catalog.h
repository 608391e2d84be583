#pragma once

// The processors a host offers right now: the built-in registry plus the
// user's commands. The user's commands change while the host runs (files
// saved, added or removed in the commands folder), so the catalog holds an
// immutable registry snapshot behind an atomic shared pointer: a reader
// takes the snapshot once and keeps it for its whole run, however often it
// is replaced meanwhile.
//
//   auto catalog = std::make_shared<Catalog>(withUserCommands(textProcessors(), files));
//   auto registry = catalog->current();        // held for the run
//   if (const TextProcessor* p = registry->find("user:tidy")) ...
//   catalog->replace(withUserCommands(textProcessors(), newer));
//
// The catalog travels in the processors' context (withCatalog), where the
// cmds module of every interpreter finds it.

#include <atomic>
#include <memory>
#include <vector>

#include "processors/commands/command_file.h"
#include "processors/context.h"
#include "processors/registry.h"

namespace processors {

class Catalog {
 public:
  explicit Catalog(std::shared_ptr<const Registry> registry) : current_(std::move(registry)) {}

  [[nodiscard]] std::shared_ptr<const Registry> current() const { return current_.load(); }
  void replace(std::shared_ptr<const Registry> registry) { current_.store(std::move(registry)); }

  // A newer top-level run of a user command cancels the one still going,
  // so that a runaway script never holds on: returns the new run's flag.
  std::shared_ptr<std::atomic<bool>> beginRun();

 private:
  std::atomic<std::shared_ptr<const Registry>> current_;
  std::atomic<std::shared_ptr<std::atomic<bool>>> run_;
};

// The built-in entries followed by one entry per command file (key
// "user:NAME", or "lib:NAME" for the bundled library), in the files'
// order; a bundled command is left out when a user file has its NAME.
std::shared_ptr<const Registry> withUserCommands(
    const Registry& builtins, const std::vector<std::shared_ptr<const CommandFile>>& files);

Context withCatalog(const Context& ctx, std::shared_ptr<Catalog> catalog);
// The catalog of the context, or null when the host attached none.
std::shared_ptr<Catalog> catalogOf(const Context& ctx);

}  // namespace processors
