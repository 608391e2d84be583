#include "processors/commands/commands_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace processors {
namespace {

namespace fs = std::filesystem;

class CommandsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("scrivlet-commands-folder-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
  std::vector<std::string> logged_;
};

TEST_F(CommandsFolderTest, FollowsFilesAddedChangedAndRemoved) {
  CommandsFolder folder(dir_.string(), [this](const std::string& m) { logged_.push_back(m); });
  // A folder that does not exist yet holds nothing, and is not created.
  EXPECT_FALSE(folder.refresh());
  EXPECT_TRUE(folder.commands().empty());
  EXPECT_FALSE(fs::exists(dir_));

  write("b.tesk", "# label: Bee\n.");
  write("a.tesk", ".");
  ASSERT_TRUE(folder.refresh());
  ASSERT_EQ(folder.commands().size(), 2u);
  EXPECT_EQ(folder.commands()[0]->name, "a");
  EXPECT_EQ(folder.commands()[1]->label, "Bee");
  EXPECT_EQ(folder.commands()[1]->path, (dir_ / "b.tesk").string());
  const auto unchangedA = folder.commands()[0];

  EXPECT_FALSE(folder.refresh()) << "nothing changed";

  // A changed file is read again; an unchanged one is kept as it was read.
  write("b.tesk", "# label: Bumblebee\n.");
  ASSERT_TRUE(folder.refresh());
  EXPECT_EQ(folder.commands()[1]->label, "Bumblebee");
  EXPECT_EQ(folder.commands()[0], unchangedA);

  fs::remove(dir_ / "a.tesk");
  ASSERT_TRUE(folder.refresh());
  ASSERT_EQ(folder.commands().size(), 1u);
  EXPECT_EQ(folder.commands()[0]->name, "b");

  // The folder itself going away empties the list.
  fs::remove_all(dir_);
  EXPECT_TRUE(folder.refresh());
  EXPECT_TRUE(folder.commands().empty());
  EXPECT_TRUE(logged_.empty());
}

TEST_F(CommandsFolderTest, OtherEntriesAreIgnoredWithOneLogLineEach) {
  CommandsFolder folder(dir_.string(), [this](const std::string& m) { logged_.push_back(m); });
  write("notes.txt", "x");
  write("bad name.tesk", ".");
  write("ok.tesk", ".");
  fs::create_directories(dir_ / "dir.tesk");
  ASSERT_TRUE(folder.refresh());
  ASSERT_EQ(folder.commands().size(), 1u);
  EXPECT_EQ(folder.commands()[0]->name, "ok");
  std::sort(logged_.begin(), logged_.end());
  ASSERT_EQ(logged_.size(), 3u);
  const std::string d = dir_.string();
  EXPECT_EQ(logged_[0], "Commands folder: ignoring \"" + d +
                            "/bad name.tesk\": not NAME.tesk, NAME made of letters, digits, - and _");
  EXPECT_EQ(logged_[1], "Commands folder: ignoring \"" + d + "/dir.tesk\": not a file");
  EXPECT_EQ(logged_[2], "Commands folder: ignoring \"" + d +
                            "/notes.txt\": not NAME.tesk, NAME made of letters, digits, - and _");

  // Said once while they stay; again when one comes back after going.
  EXPECT_FALSE(folder.refresh());
  EXPECT_EQ(logged_.size(), 3u);
  fs::remove(dir_ / "notes.txt");
  folder.refresh();
  write("notes.txt", "y");
  folder.refresh();
  EXPECT_EQ(logged_.size(), 4u);
}

// A file name is anyone's bytes: a newline in one must not split the log
// line, nor an escape sequence reach the terminal.
TEST_F(CommandsFolderTest, FileNamesAreQuotedInLogLines) {
  CommandsFolder folder(dir_.string(), [this](const std::string& m) { logged_.push_back(m); });
  write("two\nlines\x1b[2J.txt", "x");
  folder.refresh();
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0],
            "Commands folder: ignoring \"" + dir_.string() +
                "/two\\nlines\\x1b[2J.txt\": not NAME.tesk, NAME made of letters, digits, - and _");
}

// A stop asked for (the application quitting) ends a reading between two
// files and changes nothing.
TEST_F(CommandsFolderTest, AStoppedReadingKeepsTheCommandsAsTheyWere) {
  CommandsFolder folder(dir_.string(), nullptr);
  write("a.tesk", ".");
  ASSERT_TRUE(folder.refresh());
  write("b.tesk", ".");
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(folder.refresh(stop.get_token()));
  ASSERT_EQ(folder.commands().size(), 1u);
  EXPECT_TRUE(folder.refresh());
  EXPECT_EQ(folder.commands().size(), 2u);
}

TEST_F(CommandsFolderTest, AFileReplacedByAnotherOfTheSameSizeAndTimeIsReadAgain) {
  CommandsFolder folder(dir_.string(), nullptr);
  write("a.tesk", "# label: One\n.");
  ASSERT_TRUE(folder.refresh());
  const auto before = fs::last_write_time(dir_ / "a.tesk");
  // An editor that saves by writing a new file and renaming it over the old.
  write("a.tesk.new", "# label: Two\n.");
  fs::last_write_time(dir_ / "a.tesk.new", before);
  fs::rename(dir_ / "a.tesk.new", dir_ / "a.tesk");
  ASSERT_TRUE(folder.refresh());
  EXPECT_EQ(folder.commands()[0]->label, "Two");
}

}  // namespace
}  // namespace processors
