/*
 * Collects the names of the commands and macros in an instance's root scope, sorted and without
 * repeats, while holding the instance's lock.
 */
#include "tesk/command_names.h"

#include <algorithm>

#include "inst_impl.h"

namespace tesk {

std::vector<std::string> commandNames(Inst& inst) {
  auto guard = inst.lock();
  std::vector<std::string> names;
  const Scope& root = *inst.impl().root;
  if (root.commands) {
    for (const auto& entry : *root.commands) names.push_back(*entry.first);
  }
  if (root.macros) {
    for (const auto& entry : *root.macros) names.push_back(*entry.first);
  }
  std::sort(names.begin(), names.end());
  // unique drops only adjacent repeats, hence the sort.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace tesk
