#pragma once

// Random edits of valid documents, for the robustness tests of the readers:
// every outcome of reading a mutated text is a value or an error, never a
// crash (the sanitizer build runs them too). Also an equality of value
// trees, for the round trips those tests check.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value.h"

namespace processors::test_support {

// The seed with one to four bytes inserted, erased or replaced, the new
// bytes drawn from alphabet (which may hold NUL).
inline std::string mutate(std::string text, std::string_view alphabet, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < edits; ++k) {
    const std::size_t at = rng() % (text.size() + 1);
    const char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 3) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = c;
    }
  }
  return text;
}

// Calls check(text) for 400 mutations of each seed, the same ones on every run.
template <typename Check>
void forEachMutation(std::span<const std::string> seeds, std::string_view alphabet, Check&& check) {
  std::mt19937 rng(5);
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 400; ++round) check(mutate(seed, alphabet, rng));
  }
}

// A number of the tree as a long double, which holds every int64 and
// uint64 exactly; nullopt for what is not a number.
inline std::optional<long double> numberOf(const json::Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v.data)) return static_cast<long double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&v.data)) return static_cast<long double>(*u);
  if (const auto* d = std::get_if<double>(&v.data)) return static_cast<long double>(*d);
  return std::nullopt;
}

// Same tree as far as the writers keep it: numbers equal by value whatever
// their kind (a whole double is written as an integer), NaN equal to NaN,
// map members in any order (the writers sort them), and keys compared as
// text (the writers write every key as a string, as the trees they are
// given come from JSON). Everything else by kind and value. Depth is
// bounded by the readers' nesting limit.
inline bool sameValue(const json::Value& a, const json::Value& b) {
  const auto x = numberOf(a), y = numberOf(b);
  if (x || y) return x && y && (*x == *y || (std::isnan(*x) && std::isnan(*y)));
  if (a.data.index() != b.data.index()) return false;
  return std::visit(
      [&b](const auto& l) -> bool {
        using T = std::decay_t<decltype(l)>;
        const T& r = std::get<T>(b.data);
        if constexpr (std::is_same_v<T, json::List>) {
          if (l.size() != r.size()) return false;
          for (std::size_t i = 0; i < l.size(); ++i) {
            if (!sameValue(l[i], r[i])) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, json::Map>) {
          if (l.members.size() != r.members.size()) return false;
          auto byKey = [](const json::Map& map) {
            std::vector<const std::pair<std::string, json::Value>*> members;
            for (const auto& member : map.members) members.push_back(&member);
            std::stable_sort(members.begin(), members.end(),
                             [](const auto* m, const auto* n) { return m->first < n->first; });
            return members;
          };
          const auto ls = byKey(l), rs = byKey(r);
          for (std::size_t i = 0; i < ls.size(); ++i) {
            if (ls[i]->first != rs[i]->first || !sameValue(ls[i]->second, rs[i]->second)) return false;
          }
          return true;
        } else {
          return l == r;
        }
      },
      a.data);
}

}  // namespace processors::test_support
