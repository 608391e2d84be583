/*
 * Checks CSV reading at two levels: the reader alone, and the csv:each-record command run from
 * scripts. The reader tests flatten each input to one string through a shared helper, so a table
 * row shows both the records and the error that ended them. The command tests mostly use files in
 * memory, whose count of open files must be back at 0 after successes and failures alike. The last
 * test goes through real files on disk.
 */
#include <gtest/gtest.h>

#include "files.h"
#include "script_cases.h"
#include "tesk/modules/csv_reader.h"

namespace tesk::modules {
namespace {

using test_support::MemoryFileSystem;
using test_support::run;

// Every record of the text, fields joined with "|" and records with "/", or
// the records read so far and "error: <message>".
std::string records(const std::string& text) {
  MemoryFileSystem fs;
  // The content must be in place before the open, as the opened file holds only a view of this
  // string.
  fs.files["f"] = text;
  auto file = fs.open("f");
  CsvReader reader(**file);
  std::string out;
  std::vector<std::string> fields;
  for (;;) {
    auto r = reader.read(fields);
    // Records read before the failure stay in the result, so the tables also show how far the
    // reader got.
    if (!r) return out + "error: " + r.error().message();
    // A false value marks the end of the input, as opposed to a failure.
    if (!*r) return out;
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
    out += "/";
  }
}

// The rows pin the less obvious rules: blank lines give no record, the last line needs no line
// end, and spaces around fields stay. Inside quotes a CR LF becomes a plain LF, while a CR
// elsewhere in a line is kept.
TEST(CsvReader, ReadsTheCommonForm) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"a,b\n1,2\n", "a|b/1|2/"},
      {"a,b\r\n1,2", "a|b/1|2/"},
      {"a,b\n\n\r\n1,2\n\n", "a|b/1|2/"},
      {" a, b\n", " a| b/"},
      {"a,,\n", "a||/"},
      {",\n", "|/"},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", "a,b|say \"hi\"/"},
      {"\"line\none\",x\n", "line\none|x/"},
      {"\"line\r\none\",x\r\n", "line\none|x/"},
      {"\"\",x\n", "|x/"},
      {"a\rb,c\n", "a\rb|c/"},
      {"#a,b\n", "#a|b/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(records(c.text), c.want) << c.text;
}

// Lines and columns count from 1: in a,b"c the stray quote is column 4. An unclosed quote is
// reported one past the last byte, so "abc gives column 5, and 6 with a line feed. When a record
// began on an earlier line than the error, both lines are named.
TEST(CsvReader, ReportsWhereTheInputIsMalformed) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"a,b\n1,2,3\n", "a|b/error: record on line 2: wrong number of fields"},
      {"a,b\n\n1\n", "a|b/error: record on line 3: wrong number of fields"},
      {"a,b\"c\n", "error: parse error on line 1, column 4: bare \" in non-quoted-field"},
      {"x\na\"\n", "x/error: parse error on line 2, column 2: bare \" in non-quoted-field"},
      {"\"a\"b,c\n", "error: parse error on line 1, column 3: extraneous or missing \" in quoted-field"},
      {"\"a\nb\"c\n",
       "error: record on line 1; parse error on line 2, column 2: extraneous or missing \" in "
       "quoted-field"},
      {"\"abc\n", "error: parse error on line 1, column 6: extraneous or missing \" in quoted-field"},
      {"\"abc", "error: parse error on line 1, column 5: extraneous or missing \" in quoted-field"},
  };
  for (const auto& c : cases) EXPECT_EQ(records(c.text), c.want) << c.text;
}

class CsvModule : public ::testing::Test {
 protected:
  // The file system is shared with the module, so a test can add files after the instance exists.
  // fs_ must stay declared before inst_, since members are initialized in that order and inst_ is
  // built from fs_.
  CsvModule() : fs_(std::make_shared<MemoryFileSystem>()), inst_({withModule("csv", csvModule(fs_))}) {}
  std::shared_ptr<MemoryFileSystem> fs_;
  Inst inst_;
};

// The header maps a name to its column, so the inner index turns age into 1 and the outer one
// fetches that field from the record.
TEST_F(CsvModule, CallsTheBlockOncePerDataRecord) {
  fs_->files["people.csv"] = "name,age\nann,31\nbob,42\n";
  EXPECT_EQ(run(inst_, R"(
    out = ""
    csv:each-record "people.csv" { |r h| out = cat $out "|" (str $r) ":" (index $h age) ":" (index $r (index $h age)) }
    $out)"),
            "|ann,31:1:31|bob,42:1:42");
  EXPECT_EQ(fs_->open_, 0);
}

// With the name a in columns 0 and 2 the later one wins: the hash has two entries, and a gives 2.
// An unknown name gives nil.
TEST_F(CsvModule, RecordAndHeaderAreAListAndAHash) {
  fs_->files["f"] = "a,b,a\n1,2,3\n";
  EXPECT_EQ(run(inst_, R"(
    res = 0
    csv:each-record f { |r h| res = [(len $r) (str $h) (len $h) (index $h a) (index $h z) (keys $h | len) (str $r)] }
    $res)"),
            "[3 b,a 2 2 <nil> 2 1,2,3]");
}

// A header without records is a success with a nil result, but an empty file lacks even the header
// and fails with EOF.
TEST_F(CsvModule, HeaderOnlyRunsNothingAndReturnsNil) {
  fs_->files["f"] = "a,b\n";
  EXPECT_EQ(run(inst_, "n = 0; r = 1; r = (csv:each-record f { n = add $n 1 }); [$n $r]"), "[0 <nil>]");
  fs_->files["empty"] = "";
  EXPECT_EQ(run(inst_, "csv:each-record empty { }"), "error: EOF");
  EXPECT_EQ(fs_->open_, 0);
}

TEST_F(CsvModule, FailuresKeepWhatWasDoneAndCloseTheFile) {
  fs_->files["short"] = "a,b\n1,2\n3\n4,5\n";
  EXPECT_EQ(run(inst_, "seen = \"\"; csv:each-record short { |r| seen = cat $seen (str $r) \";\" }"),
            "error: record on line 3: wrong number of fields");
  EXPECT_EQ(run(inst_, "$seen"), "1,2;");
  fs_->files["f"] = "a\n1\n2\n";
  EXPECT_EQ(run(inst_, "csv:each-record f { |r| error \"stop at $r\" }"), "error: stop at 1");
  EXPECT_EQ(run(inst_, "csv:each-record missing { }"), "error: open missing: file does not exist");
  EXPECT_EQ(run(inst_, "csv:each-record f"), "error: wrong number of arguments");
  EXPECT_EQ(run(inst_, "csv:each-record f no-such"), "error: 'no-such' is not invokable");
  EXPECT_EQ(fs_->open_, 0);
}

// Neither a record returned as it is nor a block returned as a value may turn into a conversion
// error.
TEST_F(CsvModule, BlockResultsWithoutAHostFormAreIgnored) {
  fs_->files["f"] = "a\n1\n";
  EXPECT_EQ(run(inst_, "csv:each-record f { |r| $r }"), "<nil>");
  EXPECT_EQ(run(inst_, "csv:each-record f { |r| { } }"), "<nil>");
}

TEST(CsvOnDisk, OpensAPlainPathLikeFsLines) {
  test_support::TempDir dir;
  const std::string path = dir.write("q.csv", "h\n\"x\ny\",\n");
  Inst inst(standardModules());
  EXPECT_EQ(run(inst, "v = 0; csv:each-record \"" + path + "\" { |r| v = $r }; $v"),
            "error: record on line 2: wrong number of fields");
  dir.write("q.csv", "h\n\"x\ny\"\n");
  // The same file read both ways: CSV keeps the quoted line break inside one field, while fs:lines
  // cuts there and leaves the quotes in.
  EXPECT_EQ(run(inst, "v = 0; csv:each-record \"" + path + "\" { |r| v = (index $r 0) }; [$v (fs:lines \"" +
                          path + "\")]"),
            "[x\ny [h \"x y\"]]");
  EXPECT_EQ(run(inst, "csv:each-record \"" + (dir.path() / "none").string() + "\" { }"),
            "error: open " + (dir.path() / "none").string() + ": no such file or directory");
}

}  // namespace
}  // namespace tesk::modules
