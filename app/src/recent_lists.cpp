/*
 * Keeps a newest-first list of entries per key, at most maxPerKey_ long, and passes the whole set
 * as one JSON object to files_ after a change. The file is read once, on the first call and under
 * the mutex. If it cannot be read or is not an object, that is logged and the lists start empty.
 */
#include "app/recent_lists.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/json.h"
#include "app/logger.h"

namespace app {

std::vector<std::string> RecentLists::list(std::string_view key) {
  std::lock_guard lock(mu_);
  loadOnce();
  auto it = byKey_.find(key);
  return it == byKey_.end() ? std::vector<std::string>{} : it->second;
}

void RecentLists::remember(std::string_view key, std::string entry) {
  std::lock_guard lock(mu_);
  loadOnce();
  auto& list = byKey_[std::string(key)];
  if (!list.empty() && list.front() == entry) return;  // nothing changes: no write
  std::erase(list, entry);
  list.insert(list.begin(), std::move(entry));
  // With a limit of 3, adding d to [c, b, a] gives [d, c, b]; adding a instead only reorders to
  // [a, c, b].
  if (list.size() > maxPerKey_) list.resize(maxPerKey_);
  Json file = Json::object();
  for (const auto& [name, entries] : byKey_) file[name] = entries;
  files_.save(fileName_, file.dump());
}

void RecentLists::loadOnce() {
  if (loaded_) return;
  loaded_ = true;
  auto text = files_.load(fileName_);
  if (!text) {
    logLine(fmt::format("Ignoring {}: {}", fileName_, text.error().message));
    return;
  }
  if (text->empty()) return;
  Json file = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!file.is_object()) {
    logLine(fmt::format("Ignoring {}: it is not a JSON object", fileName_));
    return;
  }
  for (auto& [name, entries] : file.items()) {
    if (!entries.is_array()) continue;
    auto& list = byKey_[name];
    for (auto& entry : entries) {
      // The file is newest first too, so a lowered limit drops the oldest entries.
      if (entry.is_string() && list.size() < maxPerKey_) list.push_back(entry.get<std::string>());
    }
  }
}

}  // namespace app
