#include "processors/commands/catalog.h"

#include "processors/commands/user_command.h"

namespace processors {

namespace {

// Where the catalog travels in the context; no other code uses the key.
constexpr const char* kCatalogKey = "processors.commands.catalog";

}  // namespace

std::shared_ptr<std::atomic<bool>> Catalog::beginRun() {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (auto older = run_.exchange(flag)) older->store(true);
  return flag;
}

std::shared_ptr<const Registry> withUserCommands(
    const Registry& builtins, const std::vector<std::shared_ptr<const CommandFile>>& files) {
  std::vector<TextProcessor> entries(builtins.entries().begin(), builtins.entries().end());
  entries.reserve(entries.size() + files.size());
  for (const auto& file : files) entries.push_back(userCommand(file));
  return std::make_shared<const Registry>(std::move(entries));
}

Context withCatalog(const Context& ctx, std::shared_ptr<Catalog> catalog) {
  return ctx.with(kCatalogKey, std::move(catalog));
}

std::shared_ptr<Catalog> catalogOf(const Context& ctx) { return ctx.get<Catalog>(kCatalogKey); }

}  // namespace processors
