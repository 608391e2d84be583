#include "app/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

#include "app/json.h"
#include "temp_dir.h"

namespace app {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The id of a process that has ended and been reaped.
pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Runs fn in a child process whose file accesses are checked as an
// ordinary user's, even when the tests run as root (who may write into
// any folder): the child then takes the uid and gid of "nobody", and the
// test's directory is given to that user first. Returns what fn returned.
std::string runUnprivileged(const std::string& dir, const std::function<std::string()>& fn) {
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      ::lchown(entry.path().c_str(), kNobody, kNobody);
    }
    ::lchown(dir.c_str(), kNobody, kNobody);
  }
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(2);
    const std::string result = fn();
    if (::write(fds[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) ::_exit(3);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) result.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return result;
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
  auto text = store->loadNamedBuffer(kFirstBuffer);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
}

TEST(Store, SavesBytesExactlyToTheBufferFile) {
  TempDir dir;
  auto store = Store::open(dir.path());
  const std::string samples[] = {"", "one\r\ntwo\rthree\n", std::string("nul\0\xff", 5)};
  for (const auto& text : samples) {
    ASSERT_TRUE(store->saveNamedBuffer(kFirstBuffer, text));
    EXPECT_EQ(readFile(dir.path() + "/00.buffer"), text);
    EXPECT_EQ(*store->loadNamedBuffer(kFirstBuffer), text);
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
  auto text = store->loadNamedBuffer(kFirstBuffer);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().message.find("Is a directory"), std::string::npos) << text.error().message;
  auto saved = store->saveNamedBuffer("00", "x");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("Is a directory"), std::string::npos) << saved.error().message;
}

// What may stand at a buffer's path instead of a file: a pipe (the load
// waited for a writer for ever), a link to a device that never ends (the
// load read until memory ran out) and a file larger than any page can
// send back. Each fails the load at once with the reason, and is left as
// it is.
TEST(Store, ABufferThatIsNoPlainFileOrTooLargeFailsTheLoadAtOnce) {
  struct Case {
    std::string what;
    std::function<void(const std::string& buffer)> make;
    std::string saying;
  };
  const Case cases[] = {
      {"a named pipe", [](const std::string& b) { ASSERT_EQ(::mkfifo(b.c_str(), 0600), 0); },
       "is a named pipe"},
      {"a link to /dev/zero", [](const std::string& b) { std::filesystem::create_symlink("/dev/zero", b); },
       "is a device"},
      {"a file past the limit",
       [](const std::string& b) {
         writeFile(b, "");
         std::filesystem::resize_file(b, kMaxBufferBytes + 1);  // sparse: no disk used
       },
       "is larger than 1 GiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string buffer = dir.path() + "/00.buffer";
    c.make(buffer);
    struct stat before {};
    ASSERT_EQ(::lstat(buffer.c_str(), &before), 0);
    auto store = Store::open(dir.path());
    ASSERT_TRUE(store);
    auto text = store->loadNamedBuffer("00");
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().message.find("\"" + buffer + "\" " + c.saying), std::string::npos)
        << text.error().message;
    struct stat after {};
    ASSERT_EQ(::lstat(buffer.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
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
        if (!store->saveNamedBuffer(kFirstBuffer, k % 2 ? large : small)) ::_exit(3);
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
  // The temporary files of the killed saves go when the store next opens.
  // (A round may be killed before its first save is done: the buffer file
  // itself need not exist.)
  ASSERT_TRUE(Store::open(dir.path()));
  for (const auto& name : namesIn(dir.path())) EXPECT_EQ(name, "00.buffer");
}

TEST(Store, OpeningRemovesTheTemporariesOfGoneProcessesOnly) {
  TempDir dir;
  const std::string elsewhere = dir.path() + "/elsewhere";
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(store);
  const pid_t gone = goneProcess();
  const pid_t live = ::fork();
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const auto saving = [](pid_t pid) { return fmt::format(".saving-{}", pid); };
  const std::set<std::string> kept = {
      "00.buffer",
      "00.buffer" + saving(::getpid()),  // this process's own save may be under way
      "00.buffer" + saving(live),
      "00.buffer.saving-",
      "00.buffer.saving-12x",
      "00.buffer.saving-0",
      "00.buffer.saving--5",
      "notes.txt",
  };
  const std::set<std::string> removed = {"00.buffer" + saving(gone), "00.buffer.recovered" + saving(gone)};
  for (const auto& name : kept) writeFile(store + "/" + name, "x");
  for (const auto& name : removed) writeFile(store + "/" + name, std::string(100'000, 'x'));
  // The linked buffer's folder is the user's: only the temporaries of the
  // link's target go.
  ::unlink((store + "/00.buffer").c_str());
  ASSERT_EQ(::symlink((elsewhere + "/target").c_str(), (store + "/00.buffer").c_str()), 0);
  writeFile(elsewhere + "/target", "stored");
  writeFile(elsewhere + "/target" + saving(gone), "left by a killed save");
  writeFile(elsewhere + "/other" + saving(gone), "not ours");

  ASSERT_TRUE(Store::open(store));
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);

  EXPECT_EQ(namesIn(store), kept);
  EXPECT_EQ(namesIn(elsewhere), (std::set<std::string>{"target", "other" + saving(gone)}));
}

TEST(Store, SavesThroughLinksAndKeepsPermissions) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  const std::string elsewhere = dir.path() + "/elsewhere";
  std::filesystem::create_directories(store);
  const std::string buffer = store + "/00.buffer";
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string target;  // the file that must hold the text
    mode_t mode;
  };
  const Case cases[] = {
      {"plain file", [&] { writeFile(buffer, "old"), ::chmod(buffer.c_str(), 0600); }, buffer, 0600},
      {"plain file, other mode", [&] { writeFile(buffer, "old"), ::chmod(buffer.c_str(), 0664); }, buffer,
       0664},
      {"absolute link",
       [&] {
         writeFile(elsewhere + "/t", "old");
         ::chmod((elsewhere + "/t").c_str(), 0640);
         ::symlink((elsewhere + "/t").c_str(), buffer.c_str());
       },
       elsewhere + "/t", 0640},
      {"chain of relative links",
       [&] {
         std::filesystem::create_directories(elsewhere + "/deeper");
         writeFile(elsewhere + "/deeper/t", "old");
         ::chmod((elsewhere + "/deeper/t").c_str(), 0604);
         ::symlink("deeper/t", (elsewhere + "/hop").c_str());
         ::symlink("../elsewhere/hop", buffer.c_str());
       },
       elsewhere + "/deeper/t", 0604},
      {"dangling link", [&] { ::symlink((elsewhere + "/new").c_str(), buffer.c_str()); }, elsewhere + "/new",
       0644 &
           ~[] {
             const mode_t mask = ::umask(0);
             ::umask(mask);
             return mask;
           }()},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(elsewhere);
    ::unlink(buffer.c_str());
    c.setUp();
    const bool linked = isLink(buffer);
    auto opened = Store::open(store);
    ASSERT_TRUE(opened) << c.name;
    for (const char* text : {"first", "second"}) {
      auto saved = opened->saveNamedBuffer(kFirstBuffer, text);
      ASSERT_TRUE(saved) << c.name << ": " << saved.error().message;
      EXPECT_EQ(readFile(c.target), text) << c.name;
      EXPECT_EQ(*opened->loadNamedBuffer(kFirstBuffer), text) << c.name;
    }
    EXPECT_EQ(isLink(buffer), linked) << c.name;
    EXPECT_EQ(modeOf(c.target), c.mode) << c.name;
    // No temporary file is left in either folder.
    for (const auto& folder : {store, elsewhere}) {
      for (const auto& name : namesIn(folder)) EXPECT_EQ(name.find(".saving-"), std::string::npos) << name;
    }
  }
}

TEST(Store, AReadOnlyFolderIsNamedAsTheReasonSavesFail) {
  TempDir dir;
  const std::string store = dir.path() + "/store";
  std::filesystem::create_directories(store);
  writeFile(store + "/00.buffer", "stored");
  ::chmod((store + "/00.buffer").c_str(), 0644);
  ::chmod(store.c_str(), 0555);
  const std::string result = runUnprivileged(dir.path(), [&] {
    auto opened = Store::open(store);
    if (!opened) return "open: " + opened.error().message;
    if (::access((store + "/00.buffer").c_str(), W_OK) != 0) return std::string("the buffer is not writable");
    auto saved = opened->saveNamedBuffer(kFirstBuffer, "new text");
    return saved ? std::string("saved") : saved.error().message;
  });
  ::chmod(store.c_str(), 0755);
  EXPECT_EQ(result,
            "the folder " + store + " is read-only (saving replaces 00.buffer by a new file made there)");
  EXPECT_EQ(readFile(store + "/00.buffer"), "stored");
  EXPECT_EQ(namesIn(store), std::set<std::string>{"00.buffer"});
}

}  // namespace
}  // namespace app
