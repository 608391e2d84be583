#include "app/state_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace app {
namespace {

TEST(StateFiles, WhatIsSavedReadsBackAtOnceAndIsOnDiskWhenTheyAreGone) {
  TempDir dir;
  auto store = *Store::open(dir.path());
  const std::string path = dir.path() + "/recent.json";
  {
    StateFiles files(&store);
    EXPECT_EQ(*files.load("recent.json"), "");
    for (int i = 0; i < 100; ++i) files.save("recent.json", std::to_string(i));
    files.save("answers.json", "a");
    // The newest text, whether or not it is written yet.
    EXPECT_EQ(*files.load("recent.json"), "99");
    files.flush();
    EXPECT_EQ(readFile(path), "99");
    files.save("recent.json", "last");
  }
  // Destroyed right after a save, as when the application quits.
  EXPECT_EQ(readFile(path), "last");
  EXPECT_EQ(readFile(dir.path() + "/answers.json"), "a");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"answers.json", "recent.json"}));
}

TEST(StateFiles, AFileThatCannotBeWrittenIsLoggedAndTheOthersAreWritten) {
  TempDir dir;
  auto store = *Store::open(dir.path());
  // A directory where the file should be: it cannot be replaced.
  std::filesystem::create_directory(dir.path() + "/window.json");
  ::testing::internal::CaptureStderr();
  {
    StateFiles files(&store);
    files.save("window.json", "{}");
    files.save("recent.json", "r");
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Cannot keep window.json: "), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/window.json"));
  EXPECT_EQ(readFile(dir.path() + "/recent.json"), "r");
}

TEST(StateFiles, WithoutAStoreNothingIsKept) {
  StateFiles files(nullptr);
  files.save("recent.json", "x");
  files.flush();
  EXPECT_EQ(*files.load("recent.json"), "");
}

}  // namespace
}  // namespace app
