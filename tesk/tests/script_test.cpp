// Runs every .tesk file under scripts/ as one test. A file states what it
// echoes in "# expect: <line>" comments, in order. A line
// "# expect error: <message>" ends a section: the statements since the
// previous such line (or the top of the file) must stop with that error.
// The sections run one after another in the same instance, so what one
// defines the next sees; the part after the last such line must succeed.
// Each section is evaluated as a text of its own: an error position
// (line:offset) counts from the start of its section.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tesk/inst.h"

namespace tesk {
namespace {

struct Section {
  std::string text;
  int firstLine = 1;  // in the file, for failure messages
  std::string error;  // empty: the section must succeed
};

struct Script {
  std::vector<Section> sections;
  std::string output;
};

Script parseScript(const std::string& text) {
  Script s;
  std::istringstream in(text);
  std::string line;
  Section cur;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    cur.text += line + "\n";
    size_t p = line.find_first_not_of(" \t");
    std::string_view l = p == std::string::npos ? std::string_view() : std::string_view(line).substr(p);
    if (l.starts_with("# expect error: ")) {
      cur.error = std::string(l.substr(16));
      s.sections.push_back(std::move(cur));
      cur = Section{{}, lineNo + 1, {}};
    } else if (l.starts_with("# expect: ")) {
      s.output += std::string(l.substr(10)) + "\n";
    } else if (l == "# expect:") {
      s.output += "\n";
    }
  }
  s.sections.push_back(std::move(cur));
  return s;
}

std::vector<std::filesystem::path> scriptFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(TESK_SCRIPT_DIR)) {
    if (entry.path().extension() == ".tesk") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class Scripts : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Scripts, MatchEachExpectation) {
  const std::filesystem::path& path = GetParam();
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  Script want = parseScript(text.str());
  Inst inst;
  std::ostringstream out;
  inst.setOut(&out);
  const EvalOptions opts{path.filename().string(), false};
  for (const Section& s : want.sections) {
    auto r = inst.eval(Context{}, s.text, opts);
    EXPECT_EQ(r ? std::string() : r.error().message(), s.error)
        << path.filename().string() << ": the section from line " << s.firstLine;
  }
  EXPECT_EQ(out.str(), want.output) << path.filename().string();
}

INSTANTIATE_TEST_SUITE_P(Tesk, Scripts, ::testing::ValuesIn(scriptFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& file) {
                           std::string name = file.param.stem().string();
                           std::replace_if(
                               name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

TEST(Scripts, DirectoryHasScripts) { EXPECT_FALSE(scriptFiles().empty()); }

}  // namespace
}  // namespace tesk
