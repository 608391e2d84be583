#pragma once

// Running a jq filter (libjq, the library of the `jq` program) over JSON
// text.
//
// libjq offers no way to stop a running filter, and a filter may never end
// (`last(repeat(1))`, `def f: f; f`) or eat memory without bound. So the
// filter runs in a helper process, scrivlet-jq (processors/jq_helper/),
// which this side starts with posix_spawn, feeds through a socket and
// reads through pipes, checking the run's cancellation flag every 10 ms:
// a cancelled run kills the helper at once. The helper's address space is
// capped at kJqMemoryLimit, and the results gathered here at
// kJqOutputLimit; a run that passes either fails with a message saying so.
// The filter and the text travel as data on the helper's standard input;
// no shell is involved.
//
// The helper is looked for beside the running program (the build tree and
// tests), then in ../libexec/scrivlet/ from it (an installed tree).
//
//   if (auto ok = jq::checkFilter(".a"); !ok) ...   // jq's compile errors
//   auto out = jq::runFilter(ctx, ".a", R"({"a": 1})");   // "1\n"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "processors/context.h"
#include "processors/error.h"

namespace processors::jq {

inline constexpr std::size_t kJqMemoryLimit = std::size_t{4} << 30;
inline constexpr std::size_t kJqOutputLimit = std::size_t{512} << 20;

// Compiles the filter; fails with jq's messages when it does not compile.
std::expected<void, Error> checkFilter(const std::string& filter);

// The results of the filter over each value of the text, each as `jq`
// writes it, followed by a line feed.
std::expected<std::string, Error> runFilter(const Context& ctx, const std::string& filter,
                                            std::string_view text);

}  // namespace processors::jq
