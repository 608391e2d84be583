#include "app/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace app {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(Store, FreshDirectoryIsCreatedAndLoadsEmpty) {
  TempDir home;
  const std::string dir = home.path() + "/a/b/" + kAppIdentifier;
  auto store = Store::open(dir);
  ASSERT_TRUE(store) << store.error().message;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777 & ~0755u, 0u);
  auto text = store->LoadBuffer();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
}

TEST(Store, SavesBytesExactlyToTheBufferFile) {
  TempDir dir;
  auto store = Store::open(dir.path());
  const std::string samples[] = {"", "one\r\ntwo\rthree\n", std::string("nul\0\xff", 5)};
  for (const auto& text : samples) {
    ASSERT_TRUE(store->SaveBuffer(text));
    EXPECT_EQ(readFile(dir.path() + "/00.buffer"), text);
    EXPECT_EQ(*store->LoadBuffer(), text);
  }
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/00.buffer").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u);
  // Nothing is left beside the buffer file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Store, FailuresCarryTheSystemMessage) {
  TempDir dir;
  // A plain file where the directory should be.
  std::ofstream(dir.path() + "/blocker") << "x";
  auto blocked = Store::open(dir.path() + "/blocker/app");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message.find("Not a directory"), std::string::npos) << blocked.error().message;

  // A buffer that cannot be read (a directory in its place) fails to load.
  auto store = Store::open(dir.path());
  std::filesystem::create_directory(dir.path() + "/00.buffer");
  auto text = store->LoadBuffer();
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().message.find("Is a directory"), std::string::npos) << text.error().message;
  EXPECT_FALSE(store->SaveBuffer("x"));
}

TEST(Store, DefaultDirectoryFollowsTheConfigurationVariables) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(*defaultStoreDir(), std::string("/tmp/xdg/") + kAppIdentifier);
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(*defaultStoreDir(), std::string(std::getenv("HOME")) + "/.config/" + kAppIdentifier);
  if (oldXdg)
    ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(Store, OverlappingSavesLeaveOneWholeText) {
  TempDir dir;
  auto store = Store::open(dir.path());
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i)
    texts.push_back(std::string(1000 * (8 - i) * (8 - i), static_cast<char>('a' + i)));
  {
    std::vector<std::jthread> writers;
    for (const auto& text : texts) {
      writers.emplace_back([&store, &text] {
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(store->SaveBuffer(text));
      });
    }
  }
  const auto saved = readFile(dir.path() + "/00.buffer");
  EXPECT_NE(std::find(texts.begin(), texts.end(), saved), texts.end()) << saved.size();
}

TEST(Store, KillingTheProcessMidSaveNeverLeavesAMixture) {
  TempDir dir;
  const std::string small(100'000, 's');
  const std::string large(3'000'000, 'L');
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = Store::open(dir.path());
      for (int k = 0;; ++k) {
        if (!store->SaveBuffer(k % 2 ? large : small)) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 40000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child failed";
    const auto saved = readFile(dir.path() + "/00.buffer");
    EXPECT_TRUE(saved.empty() || saved == small || saved == large)
        << "round " << round << ": " << saved.size();
  }
}

}  // namespace
}  // namespace app
