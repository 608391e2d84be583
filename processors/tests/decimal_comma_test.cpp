// Numbers read the same whatever the process's locale: the desktop toolkit
// adopts the user's at start-up, and a decimal comma must not turn YAML's
// 1.5 into 1.

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "test_support.h"

namespace processors {
namespace {

using test_support::filtered;

// A locale whose decimal separator is a comma, made with localedef in a
// private folder when the system has none installed.
std::optional<std::string> commaLocale(const std::filesystem::path& scratch) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name)) return name;
  }
  const std::string made = (scratch / "de_DE.UTF-8").string();
  const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(made)) return std::nullopt;
  ::setenv("LOCPATH", scratch.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return "de_DE.UTF-8";
  return std::nullopt;
}

TEST(DecimalComma, NumbersReadAsInTheCLocale) {
  struct Case {
    const char* key;
    const char* input;
  };
  const Case cases[] = {
      {"convert-yaml-to-json", "a: 1.5\nb: -2.25e3\n"},
      {"convert-yaml-to-json", "tiny: 2.5e-400\n"},
      {"format-json", "[1.5e-400, 2.5]"},
      {"compact-json", "[1.5e-400]"},
      {"convert-json-to-yaml", "[1.5e-400, 2.5]"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(filtered(c.key, c.input));
  ASSERT_NE(expected[0].find("1.5"), std::string::npos) << expected[0];

  const auto scratch =
      std::filesystem::temp_directory_path() / ("decimal-comma-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const auto locale = commaLocale(scratch);
  if (!locale) {
    std::filesystem::remove_all(scratch);
    GTEST_SKIP() << "no locale with a decimal comma can be made here";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(filtered(cases[i].key, cases[i].input), expected[i])
        << cases[i].key << " on " << cases[i].input;
  }
  std::setlocale(LC_NUMERIC, "C");
  std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace processors
