#pragma once

// Runs a registered processor on one text, for tests.

#include <gtest/gtest.h>

#include <string>

#include "processors/registry.h"

namespace processors::testing {

inline std::expected<TextFilterResponse, Error> runFilter(std::string_view key, std::string_view text) {
  const TextProcessor* p = textProcessors().find(key);
  EXPECT_NE(p, nullptr) << key;
  EXPECT_TRUE(p && p->Filter) << key;
  return p->Filter(Context{}, text);
}

// The filter's output, or "<error: message>".
inline std::string filtered(std::string_view key, std::string_view text) {
  auto r = runFilter(key, text);
  return r ? r->Output : "<error: " + r.error().message + ">";
}

}  // namespace processors::testing
