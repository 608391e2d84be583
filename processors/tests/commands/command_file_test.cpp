/*
 * Checks the rules that turn a file into a command: which file names count, how comment lines at
 * the top of a script set the fields, and what comes back when the file cannot be used. The first
 * two tests pass in plain strings. The others put real files, links and a pipe in a temporary
 * folder, which the fixture makes before each test and removes after it, and read them back. An
 * unreadable file yields a command with its problem set.
 */
#include "processors/commands/command_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace processors {
namespace {

// The whole file name has to match: the extension is case-sensitive, nothing may follow it, and
// the part before it must not be empty. A letter outside ASCII, as in tidé, is refused too.
TEST(CommandFile, NamesAreLettersDigitsHyphensAndUnderscores) {
  const struct {
    const char* file;
    const char* name;  // null: not a command file
  } cases[] = {
      {"tidy.tesk", "tidy"},  {"Sort-2_x.tesk", "Sort-2_x"}, {".tesk", nullptr},
      {"tidy.txt", nullptr},  {"tidy.tesk~", nullptr},       {"ti dy.tesk", nullptr},
      {"a.b.tesk", nullptr},  {".tidy.tesk.swp", nullptr},   {"tidé.tesk", nullptr},
      {"tidy.TESK", nullptr}, {"x:y.tesk", nullptr},
  };
  for (const auto& c : cases) {
    const auto name = commandNameOf(c.file);
    if (c.name == nullptr) {
      EXPECT_FALSE(name) << c.file;
    } else {
      // No name in the table contains angle brackets, so a name wrongly refused shows up as a
      // mismatch.
      EXPECT_EQ(name.value_or("<none>"), c.name) << c.file;
    }
  }
  EXPECT_EQ(userCommandKey("tidy"), "user:tidy");
}

// Only the first colon splits a header, so "# label: Tidy: Sort, Unique" gives "Tidy: Sort,
// Unique". Spaces around a value and a carriage return at the line's end are dropped. The label
// "tidy" expected in several rows is the name passed to parseCommandFile.
TEST(CommandFile, HeadersAtTheTopSetTheFieldsAndDefaultsFillTheRest) {
  const struct {
    const char* text;
    const char* label;
    const char* description;
    const char* prompt;  // null: not prompted
    bool eachLine;
  } cases[] = {
      {"strs:to-upper .", "tidy", "", nullptr, false},
      {"# label: Tidy: Sort, Unique\n# description:  Sorts.  \n.", "Tidy: Sort, Unique", "Sorts.", nullptr,
       false},
      {"# prompt: Separator\n# each-line\n.", "tidy", "", "Separator", true},
      {"#label:L\r\n#each-line:\r\n.", "L", "", nullptr, true},
      // An empty label or prompt keeps the default.
      {"# label:\n# prompt:\n.", "tidy", "", nullptr, false},
      // Other comments are comments; headers after the script are too.
      {"# tidies\n# label: L\n.\n# prompt: P\n# each-line", "L", "", nullptr, false},
      // A blank line ends the headers.
      {"# label: L\n\n# description: D\n.", "L", "", nullptr, false},
      {"  # label: indented\n.", "tidy", "", nullptr, false},
  };
  for (const auto& c : cases) {
    const CommandFile f = parseCommandFile("tidy", "/c/tidy.tesk", c.text);
    EXPECT_EQ(f.label, c.label) << c.text;
    EXPECT_EQ(f.description, c.description) << c.text;
    EXPECT_EQ(f.prompt.value_or("<none>"), c.prompt ? c.prompt : "<none>") << c.text;
    EXPECT_EQ(f.eachLine, c.eachLine) << c.text;
    EXPECT_EQ(f.script, c.text) << "the script keeps the headers, so positions are the file's";
    EXPECT_FALSE(f.problem);
  }
}

class CommandFileOnDisk : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("scrivlet-command-file-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Removal does not follow links, so the one to /dev/zero goes and the device stays.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(CommandFileOnDisk, AFileOfMoreThanOneMebibyteIsRefused) {
  const std::string atLimit = "# label: big\n" + std::string(kMaxCommandFileBytes - 14, ' ') + ".";
  // The header line is 13 bytes and the final dot 1, hence the 14 taken off the padding.
  ASSERT_EQ(atLimit.size(), kMaxCommandFileBytes);
  const CommandFile fits = readCommandFile("fits", write("fits.tesk", atLimit));
  EXPECT_FALSE(fits.problem);
  EXPECT_EQ(fits.label, "big");
  EXPECT_EQ(fits.script.size(), kMaxCommandFileBytes);

  // One byte more than the size just accepted.
  const std::string path = write("big.tesk", atLimit + " ");
  const CommandFile big = readCommandFile("big", path);
  ASSERT_TRUE(big.problem);
  EXPECT_EQ(*big.problem,
            "\"" + path + "\": the file is larger than 1 MiB; a command file may hold at most 1 MiB");
  EXPECT_EQ(big.label, "big");
  EXPECT_TRUE(big.script.empty());
}

TEST_F(CommandFileOnDisk, AFileThatCannotBeReadSaysWhy) {
  const std::string path = (dir_ / "gone.tesk").string();
  const CommandFile gone = readCommandFile("gone", path);
  ASSERT_TRUE(gone.problem);
  EXPECT_EQ(*gone.problem, "open \"" + path + "\": No such file or directory");
}

// The folder was listed a moment before the file is read: whatever stands
// at the name by then is what is opened. A pipe used to block the reader
// (and with it hot reload and quitting) for ever; a device is never read.
TEST_F(CommandFileOnDisk, APipeOrDeviceInAFilesPlaceIsRefusedAtOnce) {
  const std::string pipe = (dir_ / "pipe.tesk").string();
  // Nothing opens the pipe for writing, so an ordinary blocking open for reading would wait here
  // without end.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string zero = (dir_ / "zero.tesk").string();
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string folder = (dir_ / "folder.tesk").string();
  // A folder can be opened for reading and fails only at the read, so its message starts with
  // "read", not "open".
  std::filesystem::create_directory(folder);
  const std::string linked = (dir_ / "linked.tesk").string();
  std::filesystem::create_symlink(write("target.tesk", "# label: Linked\n."), linked);
  struct Case {
    std::string path;
    std::string problem;
  };
  for (const Case& c :
       std::vector<Case>{{pipe, "\"" + pipe + "\" is a named pipe, not a file that can be read"},
                         {zero, "\"" + zero + "\" is a device, not a file that can be read"},
                         {folder, "read \"" + folder + "\": Is a directory"}}) {
    const CommandFile command = readCommandFile("x", c.path);
    ASSERT_TRUE(command.problem) << c.path;
    EXPECT_EQ(*command.problem, c.problem);
    EXPECT_TRUE(command.script.empty());
  }
  // A link to a file, as dotfile managers make, is read as the file.
  const CommandFile viaLink = readCommandFile("linked", linked);
  EXPECT_FALSE(viaLink.problem);
  // The capital L shows that the label came from the target's header, not from the name "linked".
  EXPECT_EQ(viaLink.label, "Linked");
}

}  // namespace
}  // namespace processors
