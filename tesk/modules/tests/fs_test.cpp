/*
 * Checks fs:lines, which returns a file's lines as a read-only list. Files in memory cover the
 * splitting rules, the limit on line length and the closing of files; real files cover the default
 * file system.
 */
#include <gtest/gtest.h>

#include "files.h"
#include "script_cases.h"

namespace tesk::modules {
namespace {

using test_support::run;

// Only a CR at the end of a line is dropped, even on a last line without a line feed; those inside
// a line stay. Two line feeds make two empty items, which print as "[ ]".
TEST(FsLines, SplitsAtLineFeedsAndDropsCarriageReturns) {
  auto fs = std::make_shared<test_support::MemoryFileSystem>();
  Inst inst({withModule("fs", fsModule(fs)), withModule("lists", listsModule())});
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"a\nb\r\n", "[a b]"},    {"", "[]"},     {"a\nb", "[a b]"},          {"\n\n", "[ ]"},
      {"a\r\rb\n", "[a\r\rb]"}, {"x\r", "[x]"}, {"one line", "[one line]"},
  };
  // One instance serves all rows, so each pass must read the replaced content afresh.
  for (const auto& c : cases) {
    fs->files["f"] = c.text;
    EXPECT_EQ(run(inst, "fs:lines f"), c.want) << c.text;
  }
  fs->files["f"] = "a\nb\n";
  EXPECT_EQ(run(inst, "[(len (fs:lines f)) (index (fs:lines f) 1)]"), "[2 b]");
  EXPECT_EQ(run(inst, "lists:append (fs:lines f) c"), "error: expected mutable list");
  EXPECT_EQ(run(inst, "fs:lines nope"), "error: open nope: file does not exist");
  EXPECT_EQ(run(inst, "fs:lines"), "error: wrong number of arguments");
  EXPECT_EQ(fs->open_, 0);
}

TEST(FsLines, ALineOver64KiBFails) {
  auto fs = std::make_shared<test_support::MemoryFileSystem>();
  Inst inst({withModule("fs", fsModule(fs))});
  // The limit is exact: 65535 bytes pass, and the one x added below makes 65536, which fails.
  const std::string fits(65535, 'x');
  fs->files["ok"] = "a\n" + fits + "\nb";
  EXPECT_EQ(run(inst, "len (fs:lines ok)"), "3");
  fs->files["long"] = "a\n" + fits + "x\nb\n";
  const std::string err = run(inst, "fs:lines long");
  EXPECT_TRUE(err.starts_with("error: long: line 2 ")) << err;
  EXPECT_TRUE(err.ends_with("token too long")) << err;
  EXPECT_EQ(fs->open_, 0);
}

TEST(FsLines, ReadsTheOperatingSystemsFiles) {
  test_support::TempDir dir;
  const std::string path = dir.write("t.txt", "é\r\nz\n");
  Inst inst({withModule("fs", fsModule())});
  EXPECT_EQ(run(inst, "fs:lines \"" + path + "\""), "[é z]");
  // A directory is reported as a failed read, not as a failed open.
  EXPECT_EQ(run(inst, "fs:lines \"" + dir.path().string() + "\""),
            "error: read " + dir.path().string() + ": is a directory");
}

}  // namespace
}  // namespace tesk::modules
