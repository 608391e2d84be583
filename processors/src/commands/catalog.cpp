#include "processors/commands/catalog.h"

#include <set>
#include <string_view>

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
  // A user's file of a bundled command's name hides the bundled one: it is
  // usually a copy the user changed.
  std::set<std::string_view> userNames;
  for (const auto& file : files) {
    if (file->source == CommandSource::User) userNames.insert(file->name);
  }
  for (const auto& file : files) {
    if (file->source == CommandSource::Library && userNames.contains(file->name)) continue;
    entries.push_back(userCommand(file));
  }
  return std::make_shared<const Registry>(std::move(entries));
}

Context withCatalog(const Context& ctx, std::shared_ptr<Catalog> catalog) {
  return ctx.with(kCatalogKey, std::move(catalog));
}

std::shared_ptr<Catalog> catalogOf(const Context& ctx) { return ctx.get<Catalog>(kCatalogKey); }

}  // namespace processors
