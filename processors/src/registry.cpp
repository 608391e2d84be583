#include "processors/registry.h"

#include <algorithm>

#include "processors/processors.h"

namespace processors {

Registry::Registry(std::vector<TextProcessor> entries) : entries_(std::move(entries)) {
  index_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace_back(entries_[i].key, i);
  std::sort(index_.begin(), index_.end());
}

const TextProcessor* Registry::find(std::string_view key) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (it == index_.end() || it->first != key) return nullptr;
  return &entries_[it->second];
}

namespace {

// The entries in the order they are registered; the palette lists them by
// label. Each factory carries its own key (processors.h).
std::vector<TextProcessor> allProcessors() {
  return {
      upperCase(),
      lowerCase(),
      quote(),
      unquote(),
      joinLinesWithCommas(),
      joinLinesWithSpaces(),
      splitLinesOnCommas(),
      joinLinesWithSemicolons(),
      splitLinesOnSemicolon(),
      trimSpace(),
      compactJson(),
      formatJson(),
      convertJsonToYaml(),
      convertYamlToJson(),
      jwtDecode(),
      base64Decode(),
      base64Encode(),
      loremIpsum(),
      uuid(),
      lineCount(),
      templateEachLine(),
      teskEachLine(),
      sortLinesAsc(),
      sortLinesDesc(),
      uniqueLines(),
      removeBlankLines(),
      keepSubstringMatching(),
  };
}

}  // namespace

const Registry& textProcessors() {
  static const Registry registry(allProcessors());
  return registry;
}

}  // namespace processors
