#include "processors/registry.h"

#include <algorithm>

#include "processors/line_filters.h"
#include "processors/structured.h"
#include "processors/template_each_line.h"
#include "processors/tesk_each_line.h"

namespace processors {

Registry::Registry(std::vector<Entry> entries) : entries_(std::move(entries)) {
  index_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace_back(entries_[i].key, i);
  std::sort(index_.begin(), index_.end());
}

const TextProcessor* Registry::find(std::string_view key) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), key,
                             [](const auto& entry, std::string_view k) { return entry.first < k; });
  if (it == index_.end() || it->first != key) return nullptr;
  return &entries_[it->second].processor;
}

namespace {

// The entries in the order they are registered; the palette lists them by label.
std::vector<Registry::Entry> allProcessors() {
  std::vector<Registry::Entry> entries;
  auto add = [&entries](std::string key, TextProcessor processor) {
    entries.push_back({std::move(key), std::move(processor)});
  };
  add("upper-case", upperCase());
  add("lower-case", lowerCase());
  add("quote", quote());
  add("unquote", unquote());
  add("join-lines-with-commas", joinLinesWithCommas());
  add("join-lines-with-spaces", joinLinesWithSpaces());
  add("split-lines-on-commas", splitLinesOnCommas());
  add("join-lines-with-semicolons", joinLinesWithSemicolons());
  add("split-lines-on-semicolon", splitLinesOnSemicolon());
  add("trim-space", trimSpace());
  add("compact-json", compactJson());
  add("format-json", formatJson());
  add("convert-json-to-yaml", convertJsonToYaml());
  add("convert-yaml-to-json", convertYamlToJson());
  add("jwt-decode", jwtDecode());
  add("base64-decode", base64Decode());
  add("base64-encode", base64Encode());
  add("lorem-ipsum", loremIpsum());
  add("uuid", uuid());
  add("lines", lineCount());
  add("template-each-line", templateEachLine());
  add("tesk-each-line", teskEachLine());
  add("sort-lines-asc", sortLinesAsc());
  add("sort-lines-desc", sortLinesDesc());
  add("unique-lines", uniqueLines());
  add("remove-blank-lines", removeBlankLines());
  add("keep-substring-matching", keepSubstringMatching());
  return entries;
}

}  // namespace

const Registry& textProcessors() {
  static const Registry registry(allProcessors());
  return registry;
}

}  // namespace processors
