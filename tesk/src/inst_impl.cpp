/*
 * Looks up a script's parsed tree by filename and text, parsing on a miss; failed parses are not
 * stored.
 */
#include "inst_impl.h"

#include "tesk/ast.h"

namespace tesk {

Result<ScriptRef> Inst::Impl::parseCached(std::string_view filename, std::string_view text) {
  std::string key;
  key.reserve(filename.size() + 1 + text.size());
  // The NUL separates filename "a" with text "bc" from "ab" with "c".
  key.append(filename).push_back('\0');
  key.append(text);
  if (auto it = parseCache.find(key); it != parseCache.end()) return it->second;
  auto s = parse(filename, text, limits.parseDepth);
  if (!s) return std::unexpected(s.error());
  if (parseCache.size() >= limits.parseCacheEntries) parseCache.clear();
  parseCache.emplace(std::move(key), *s);
  return *s;
}

}  // namespace tesk
