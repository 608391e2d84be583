#include "app/single_instance.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "app/store.h"
#include "temp_dir.h"

extern char** environ;

namespace app {
namespace {

TEST(StoreLock, OneHolderPerStoreDirectory) {
  TempDir a, b;
  auto first = StoreLock::acquire(a.path());
  ASSERT_TRUE(first) << first.error().message;
  // Another store is free; the same store is not, and the refusal names
  // the holder.
  auto other = StoreLock::acquire(b.path());
  EXPECT_TRUE(other);
  auto second = StoreLock::acquire(a.path());
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().held);
  EXPECT_EQ(second.error().holderPid, static_cast<long>(::getpid()));
  EXPECT_EQ(second.error().message,
            fmt::format("the buffer store {} is in use by process {}", a.path(), ::getpid()));
  // Moving the lock keeps it held, by the new owner only; the owner's end
  // frees the store.
  std::optional<StoreLock> owner(std::move(*first));
  first = std::unexpected(StoreLockError{});
  EXPECT_FALSE(StoreLock::acquire(a.path()));
  owner.reset();
  EXPECT_TRUE(StoreLock::acquire(a.path()));
}

TEST(StoreLock, AProgramStartedWhileHoldingDoesNotKeepTheLock) {
  TempDir dir;
  pid_t child = 0;
  {
    auto lock = StoreLock::acquire(dir.path());
    ASSERT_TRUE(lock);
    // As os:exec from a Tesk expression would: a child that outlives the
    // lock's holder.
    char sleep[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  auto again = StoreLock::acquire(dir.path());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(again) << again.error().message;
}

TEST(StoreLock, AnUnusableStoreIsAFailureNotAHolder) {
  TempDir dir;
  auto lock = StoreLock::acquire(dir.path() + "/missing");
  ASSERT_FALSE(lock);
  EXPECT_FALSE(lock.error().held);
  EXPECT_EQ(lock.error().message,
            fmt::format("cannot open the lock file {}/missing/lock: No such file or directory", dir.path()));
}

TEST(ApplicationId, PlainForTheAccountsStoreAndPerDirectoryOtherwise) {
  TempDir dir;
  const std::string account = dir.path() + "/home/.config/" + kAppIdentifier;
  std::filesystem::create_directories(account);
  std::filesystem::create_directory_symlink(dir.path() + "/home", dir.path() + "/link");

  // The account's store, however the path is written.
  for (const std::string& same :
       {account, account + "/", dir.path() + "/home/.config/../.config/" + kAppIdentifier,
        dir.path() + "/link/.config/" + kAppIdentifier}) {
    EXPECT_EQ(applicationIdFor(same, account), kAppIdentifier) << same;
  }
  // Any other store: an id of its own, the same each time, and valid (the
  // elements start with a letter and hold only letters, digits and "_").
  const std::string other = applicationIdFor(dir.path() + "/elsewhere", account);
  const std::string third = applicationIdFor(dir.path() + "/elsewhere2", account);
  EXPECT_NE(other, third);
  EXPECT_EQ(other, applicationIdFor(dir.path() + "/elsewhere/", account));
  EXPECT_EQ(applicationIdFor(account, ""), applicationIdFor(account + "/", "")) << "no account store known";
  const std::regex valid(R"(dev\.scrivlet\.scrivlet\.store_[0-9a-f]{16})");
  EXPECT_TRUE(std::regex_match(other, valid)) << other;
  EXPECT_TRUE(std::regex_match(applicationIdFor(account, ""), valid));
}

TEST(ApplicationId, AccountStoreIsUnderTheUsersHome) {
  auto dir = accountStoreDir();
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_TRUE(dir->starts_with("/")) << *dir;
  EXPECT_TRUE(dir->ends_with(std::string("/.config/") + kAppIdentifier)) << *dir;
}

}  // namespace
}  // namespace app
