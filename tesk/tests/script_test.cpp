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

#include "script_file.h"
#include "tesk/inst.h"

namespace tesk {
namespace {

std::vector<std::filesystem::path> scriptFiles() { return scriptFilesIn(TESK_SCRIPT_DIR); }

class Scripts : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Scripts, MatchEachExpectation) {
  const std::filesystem::path& path = GetParam();
  Script want = readScript(path);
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
