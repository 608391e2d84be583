#pragma once

// The registry of text processors: filled once, in a fixed order, and then
// only read, so any number of threads may use it without a lock.
//
//   const auto& registry = processors::textProcessors();
//   if (const TextProcessor* p = registry.find("upper-case")) ...

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "processors/processor.h"

namespace processors {

class Registry {
 public:
  explicit Registry(std::vector<TextProcessor> entries);

  // Exact, case-sensitive lookup; null when the key is unknown.
  [[nodiscard]] const TextProcessor* find(std::string_view key) const;
  // Every entry in the order the registry was filled.
  [[nodiscard]] std::span<const TextProcessor> entries() const { return entries_; }

 private:
  std::vector<TextProcessor> entries_;
  std::vector<std::pair<std::string_view, std::size_t>> index_;  // sorted by key
};

// The process-wide registry, built on first use (thread-safe) and never changed.
const Registry& textProcessors();

}  // namespace processors
