// Runs every .tesk file under scripts/. A file states what it echoes in
// "# expect: <line>" comments, in order, and may end with one
// "# expect error: <message>" for the failure that stops it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tesk/inst.h"

namespace tesk {
namespace {

struct Expected {
  std::string output;
  std::string error;
};

Expected expectations(const std::string& text) {
  Expected e;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    std::string_view l = std::string_view(line).substr(p);
    if (l.starts_with("# expect error: ")) {
      e.error = std::string(l.substr(16));
    } else if (l.starts_with("# expect: ")) {
      e.output += std::string(l.substr(10)) + "\n";
    } else if (l == "# expect:") {
      e.output += "\n";
    }
  }
  return e;
}

TEST(Scripts, EachFileMatchesItsExpectations) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TESK_SCRIPT_DIR)) {
    if (entry.path().extension() != ".tesk") continue;
    ++files;
    std::ifstream f(entry.path());
    std::stringstream text;
    text << f.rdbuf();
    Expected want = expectations(text.str());
    Inst inst;
    std::ostringstream out;
    inst.setOut(&out);
    auto r = inst.eval(Context{}, text.str(), EvalOptions{entry.path().filename().string(), false});
    EXPECT_EQ(out.str(), want.output) << entry.path();
    EXPECT_EQ(r ? std::string() : r.error().message(), want.error) << entry.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace tesk
