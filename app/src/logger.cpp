#include "app/logger.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cstdio>
#include <ctime>

namespace app {

void logLine(std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // One write per line, so lines from several threads never interleave.
  const std::string line = fmt::format("{:%Y/%m/%d %H:%M:%S} {}\n", local, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace app
