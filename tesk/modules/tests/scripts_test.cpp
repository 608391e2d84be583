// Runs every .tesk file under tests/scripts/ in an instance with the modules
// that need nothing from outside the process, checking the "# expect:"
// lines (script_file.h) as the core's script test does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "script_cases.h"
#include "script_file.h"

namespace tesk::modules {
namespace {

// The directory is listed at run time, so a new script becomes a test without a change here.
std::vector<std::filesystem::path> scriptFiles() { return scriptFilesIn(TESK_MODULE_SCRIPT_DIR); }

std::vector<InstOption> scriptModules() {
  auto options = test_support::textModules();
  options.push_back(withModule("re", reModule()));
  options.push_back(withModule("json", jsonModule()));
  options.push_back(withModule("fmt", fmtModule()));
  options.push_back(withModule("rand", randModule()));
  options.push_back(withModule("hash", hashModule()));
  options.push_back(withModule("url", urlModule()));
  options.push_back(withModule("html", htmlModule()));
  return options;
}

class ModuleScripts : public ::testing::TestWithParam<std::filesystem::path> {};

// All sections of a file run in one instance, so later ones can use what earlier ones defined.
// Output gathers across the sections and is compared once at the end, and EXPECT lets the rest run
// after a mismatch.
TEST_P(ModuleScripts, MatchEachExpectation) {
  const std::filesystem::path& path = GetParam();
  Script want = readScript(path);
  Inst inst(scriptModules());
  std::ostringstream out;
  inst.setOut(&out);
  const EvalOptions opts{path.filename().string(), false};
  for (const Section& s : want.sections) {
    auto r = inst.eval(Context{}, s.text, opts);
    // Success counts as an empty message, so a section that expects no error fails as soon as eval
    // reports one.
    EXPECT_EQ(r ? std::string() : r.error().message(), s.error)
        << path.filename().string() << ": the section from line " << s.firstLine;
  }
  EXPECT_EQ(out.str(), want.output) << path.filename().string();
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleScripts, ::testing::ValuesIn(scriptFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& file) {
                           std::string name = file.param.stem().string();
                           // Test names may hold only letters, digits and underscores, so a stem
                           // like "a-b" becomes "a_b". Stems that differ only in punctuation would
                           // clash, as names must be unique within the suite.
                           std::replace_if(
                               name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace tesk::modules
