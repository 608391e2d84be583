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

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool isLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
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
  auto text = store->loadCurrentBuffer();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "");
}

TEST(Store, SavesBytesExactlyToTheBufferFile) {
  TempDir dir;
  auto store = Store::open(dir.path());
  const std::string samples[] = {"", "one\r\ntwo\rthree\n", std::string("nul\0\xff", 5)};
  for (const auto& text : samples) {
    ASSERT_TRUE(store->saveCurrentBuffer(text));
    EXPECT_EQ(readFile(dir.path() + "/00.buffer"), text);
    EXPECT_EQ(*store->loadCurrentBuffer(), text);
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
  auto text = store->loadCurrentBuffer();
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().message.find("Is a directory"), std::string::npos) << text.error().message;
  auto saved = store->saveNamedBuffer("00", "x");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("Is a directory"), std::string::npos) << saved.error().message;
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
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(store->saveCurrentBuffer(text));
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
        if (!store->saveCurrentBuffer(k % 2 ? large : small)) ::_exit(3);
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

TEST(Store, AnOlderSaveNeverReplacesANewerOne) {
  TempDir dir;
  auto store = Store::open(dir.path());
  const std::string buffer = dir.path() + "/00.buffer";
  ASSERT_TRUE(store->loadCurrentBuffer());
  struct Step {
    const char* text;
    std::optional<std::int64_t> number;
    bool superseded;
    const char* stored;
  };
  const Step steps[] = {
      {"command's save", 2, false, "command's save"},
      // The timer's save of an older text took the lock after it.
      {"timer's older save", 1, true, "command's save"},
      {"same number again", 2, true, "command's save"},
      {"next", 3, false, "next"},
      // Callers that do not number their saves always write.
      {"unnumbered", std::nullopt, false, "unnumbered"},
      {"older than the newest numbered one", 3, true, "unnumbered"},
      {"numbers may jump", 40, false, "numbers may jump"},
  };
  for (const auto& step : steps) {
    auto saved = store->saveCurrentBuffer(step.text, step.number);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->superseded, step.superseded) << step.text;
    EXPECT_EQ(saved->notice, "");
    EXPECT_EQ(readFile(buffer), step.stored) << step.text;
  }
  // A page that loads is a new page, numbering from the start again.
  ASSERT_TRUE(store->loadCurrentBuffer());
  EXPECT_FALSE(store->saveCurrentBuffer("reloaded page", 1)->superseded);
  EXPECT_EQ(readFile(buffer), "reloaded page");
}

TEST(Store, NumberedSavesFromManyThreadsLeaveTheNewest) {
  TempDir dir;
  auto store = Store::open(dir.path());
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(store->loadCurrentBuffer());
    std::vector<std::jthread> savers;
    // Started newest first, so older saves tend to come last.
    for (int number = 8; number >= 1; --number) {
      savers.emplace_back([&store, number] {
        ASSERT_TRUE(
            store->saveCurrentBuffer(std::string(1000 * number, static_cast<char>('a' + number)), number));
      });
    }
    savers.clear();
    EXPECT_EQ(readFile(dir.path() + "/00.buffer"), std::string(8000, 'a' + 8)) << "round " << round;
  }
}

// The changes of a save, with the digest the page would send: that of the
// text they make.
BufferChanges changesTo(std::int64_t base, std::vector<BufferChange> changes, std::string_view result) {
  const BufferDigest digest = *digestOf(result);
  return {base, std::move(changes), digest.length, digest.hash};
}

TEST(Store, SavesOfChangesBuildOnTheTextHeld) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  writeFile(buffer, "h\u00e9llo");
  auto store = Store::open(dir.path());
  ASSERT_EQ(*store->loadCurrentBuffer(), "h\u00e9llo");
  struct Step {
    const char* what;
    std::variant<BufferChanges, std::string, std::monostate> save;  // changes, a whole text, unnumbered "x"
    std::int64_t number;
    bool mismatch;
    bool superseded;
    const char* stored;
  };
  const Step steps[] = {
      {"on the loaded text (save 0)", changesTo(0, {{5, 5, " w\u00f6rld"}}, "h\u00e9llo w\u00f6rld"), 1,
       false, false, "h\u00e9llo w\u00f6rld"},
      {"on the save before", changesTo(1, {{0, 1, "H"}, {11, 11, "!"}}, "H\u00e9llo w\u00f6rld!"), 2, false,
       false, "H\u00e9llo w\u00f6rld!"},
      {"on a save that is not the one held", changesTo(1, {{0, 0, ">"}}, ">H\u00e9llo w\u00f6rld!"), 3, true,
       false, "H\u00e9llo w\u00f6rld!"},
      {"past the end", changesTo(2, {{40, 40, "?"}}, "H\u00e9llo w\u00f6rld!?"), 4, true, false,
       "H\u00e9llo w\u00f6rld!"},
      {"a digest that differs", changesTo(2, {{12, 12, "?"}}, "H\u00e9llo w\u00f6rld!!"), 5, true, false,
       "H\u00e9llo w\u00f6rld!"},
      // Refused changes left the text held as it was.
      {"on it still", changesTo(2, {{12, 12, "?"}}, "H\u00e9llo w\u00f6rld!?"), 6, false, false,
       "H\u00e9llo w\u00f6rld!?"},
      {"a number not above the newest", changesTo(6, {{0, 0, "x"}}, "xH\u00e9llo w\u00f6rld!?"), 6, false,
       true, "H\u00e9llo w\u00f6rld!?"},
      {"the whole text", std::string("new"), 7, false, false, "new"},
      {"on the whole text", changesTo(7, {{3, 3, "er"}}, "newer"), 8, false, false, "newer"},
      {"an unnumbered whole text", std::monostate{}, 0, false, false, "x"},
      {"on the numbered save before it", changesTo(8, {{5, 5, "!"}}, "newer!"), 9, true, false, "x"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    std::expected<Store::SaveOutcome, Error> saved;
    if (const auto* changes = std::get_if<BufferChanges>(&step.save)) {
      saved = store->saveBufferChanges(*changes, step.number);
    } else if (const auto* text = std::get_if<std::string>(&step.save)) {
      saved = store->saveCurrentBuffer(*text, step.number);
    } else {
      saved = store->saveCurrentBuffer("x");
    }
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->mismatch, step.mismatch);
    EXPECT_EQ(saved->superseded, step.superseded);
    // A mismatch says why, for the log.
    EXPECT_EQ(saved->notice.empty(), !step.mismatch) << saved->notice;
    EXPECT_EQ(readFile(buffer), step.stored);
  }
  // A page that loads again starts from the text on disk, as save 0.
  ASSERT_EQ(*store->loadCurrentBuffer(), "x");
  ASSERT_FALSE(store->saveBufferChanges(changesTo(0, {{1, 1, "y"}}, "xy"), 1)->mismatch);
  EXPECT_EQ(readFile(buffer), "xy");
}

TEST(Store, ChangesWaitForAWholeTextWhenTheLoadedOneIsNotThePages) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  // The page shows U+FFFD for the byte that is not UTF-8: the store's copy
  // would differ from it.
  writeFile(buffer, "caf\xe9");
  auto store = Store::open(dir.path());
  ASSERT_TRUE(store->loadCurrentBuffer());
  auto saved = store->saveBufferChanges(changesTo(0, {{4, 4, "!"}}, "caf\ufffd!"), 1);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->mismatch);
  EXPECT_EQ(readFile(buffer), "caf\xe9");
  // The whole text keeps the original aside, as any first save does.
  saved = store->saveCurrentBuffer("caf\ufffd!", 2);
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->notice.find("00.buffer.original"), std::string::npos) << saved->notice;
  EXPECT_FALSE(store->saveBufferChanges(changesTo(2, {{0, 0, ">"}}, ">caf\ufffd!"), 3)->mismatch);
  EXPECT_EQ(readFile(buffer), ">caf\ufffd!");
  EXPECT_EQ(readFile(buffer + ".original"), "caf\xe9");

  // A buffer that could not be read: nothing held, and the whole text goes
  // to the recovery file, then changes on it.
  ::unlink(buffer.c_str());
  std::filesystem::create_directory(buffer);
  ASSERT_FALSE(store->loadCurrentBuffer());
  EXPECT_TRUE(store->saveBufferChanges(changesTo(0, {{0, 0, "a"}}, "a"), 1)->mismatch);
  ASSERT_TRUE(store->saveCurrentBuffer("a", 2));
  EXPECT_FALSE(store->saveBufferChanges(changesTo(2, {{1, 1, "b"}}, "ab"), 3)->mismatch);
  EXPECT_EQ(readFile(buffer + ".recovered"), "ab");
  EXPECT_TRUE(std::filesystem::is_directory(buffer));
}

TEST(Store, SavesOfChangesFromManyThreadsLeaveTheNewestTextTaken) {
  TempDir dir;
  auto store = Store::open(dir.path());
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(store->loadCurrentBuffer());
    ASSERT_TRUE(store->saveCurrentBuffer(std::string(100000, 'a'), 1));
    // Each builds on save 1: the first to arrive is taken, the later ones
    // are superseded (their number is lower) or do not fit (it is higher).
    std::vector<std::jthread> savers;
    std::atomic<std::int64_t> taken{0};
    for (int number = 2; number <= 9; ++number) {
      savers.emplace_back([&store, &taken, number] {
        const std::string result = std::string(100000, 'a') + std::to_string(number);
        auto saved = store->saveBufferChanges(
            changesTo(1, {{100000, 100000, std::to_string(number)}}, result), number);
        ASSERT_TRUE(saved) << saved.error().message;
        if (!saved->mismatch && !saved->superseded) taken = number;
      });
    }
    savers.clear();
    ASSERT_NE(taken.load(), 0) << "round " << round;
    EXPECT_EQ(readFile(dir.path() + "/00.buffer"), std::string(100000, 'a') + std::to_string(taken.load()))
        << "round " << round;
  }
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
      auto saved = opened->saveCurrentBuffer(text, std::nullopt);
      ASSERT_TRUE(saved) << c.name << ": " << saved.error().message;
      EXPECT_EQ(readFile(c.target), text) << c.name;
      EXPECT_EQ(*opened->loadCurrentBuffer(), text) << c.name;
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
    auto saved = opened->saveCurrentBuffer("new text", 1);
    return saved ? std::string("saved") : saved.error().message;
  });
  ::chmod(store.c_str(), 0755);
  EXPECT_EQ(result,
            "the folder " + store + " is read-only (saving replaces 00.buffer by a new file made there)");
  EXPECT_EQ(readFile(store + "/00.buffer"), "stored");
  EXPECT_EQ(namesIn(store), std::set<std::string>{"00.buffer"});
}

TEST(Store, AnUnreadableBufferIsNeverWrittenOverAndTheSessionIsRecovered) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  // A directory cannot be read as a file, by root either.
  std::filesystem::create_directory(buffer);
  writeFile(buffer + "/inside", "keep");
  {
    auto store = Store::open(dir.path());
    ASSERT_FALSE(store->loadCurrentBuffer());
    auto first = store->saveCurrentBuffer("typed", 1);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->notice, "00.buffer could not be read, so this session's text is saved to " + buffer +
                                 ".recovered instead");
    EXPECT_TRUE(first->noticeIsError);
    auto second = store->saveCurrentBuffer("typed more", 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->notice, "");
    EXPECT_TRUE(store->saveCurrentBuffer("typed before", 1)->superseded);
    EXPECT_EQ(readFile(buffer + ".recovered"), "typed more");
  }
  // The next session, still unable to read it, keeps the first session's
  // recovered text too.
  {
    auto store = Store::open(dir.path());
    ASSERT_FALSE(store->loadCurrentBuffer());
    auto saved = store->saveCurrentBuffer("second session", 1);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->notice.find(buffer + ".recovered.1 instead"), std::string::npos) << saved->notice;
    EXPECT_EQ(readFile(buffer + ".recovered"), "typed more");
    EXPECT_EQ(readFile(buffer + ".recovered.1"), "second session");
  }
  EXPECT_EQ(readFile(buffer + "/inside"), "keep");
  // Once the buffer can be read again, saves go to it.
  std::filesystem::remove_all(buffer);
  writeFile(buffer, "readable");
  auto store = Store::open(dir.path());
  EXPECT_EQ(*store->loadCurrentBuffer(), "readable");
  EXPECT_EQ(store->saveCurrentBuffer("saved", 1)->notice, "");
  EXPECT_EQ(readFile(buffer), "saved");
}

TEST(Store, BytesThatAreNotUtf8AreKeptBeforeTheFirstSave) {
  // Whether the page would receive a byte sequence changed is what the
  // JSON writer makes of it.
  auto travelsUnchanged = [](const std::string& bytes) {
    try {
      (void)Json(bytes).dump();
      return true;
    } catch (const Json::exception&) {
      return false;
    }
  };
  const std::string samples[] = {
      "plain",
      "caf\xc3\xa9",
      "\xf0\x9f\x98\x80 emoji",
      std::string("nul\0", 4),
      "stray \xff",
      "overlong \xc0\x80",
      "surrogate \xed\xa0\x80",
      "past the end \xf4\x90\x80\x80",
      "cut \xe2\x82",
      "lone continuation \x80",
      "latin-1 caf\xe9",
      "\xef\xbf\xbd already replaced",
  };
  for (const auto& sample : samples) {
    TempDir dir;
    const std::string buffer = dir.path() + "/00.buffer";
    writeFile(buffer, sample);
    auto store = Store::open(dir.path());
    ASSERT_EQ(*store->loadCurrentBuffer(), sample);
    auto saved = store->saveCurrentBuffer(toJsonText(Json(sample)), 1);
    ASSERT_TRUE(saved) << saved.error().message;
    if (travelsUnchanged(sample)) {
      EXPECT_EQ(saved->notice, "") << sample;
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"00.buffer"}) << sample;
      continue;
    }
    EXPECT_EQ(saved->notice,
              "The stored text had bytes that are not UTF-8, shown as \xef\xbf\xbd; the file as it was is "
              "kept as " +
                  buffer + ".original")
        << sample;
    EXPECT_FALSE(saved->noticeIsError);
    EXPECT_EQ(readFile(buffer + ".original"), sample);
    // Once only: later saves neither tell again nor touch the copy.
    auto later = store->saveCurrentBuffer("later", 2);
    EXPECT_EQ(later->notice, "");
    EXPECT_EQ(readFile(buffer + ".original"), sample);
    EXPECT_EQ(readFile(buffer), "later");
  }
}

TEST(Store, AnExistingOriginalIsNeverReplaced) {
  TempDir dir;
  TempDir other;
  const std::string buffer = dir.path() + "/00.buffer";
  writeFile(buffer + ".original", "kept last year");
  writeFile(buffer, "first \xff");
  {
    auto store = Store::open(dir.path());
    ASSERT_TRUE(store->loadCurrentBuffer());
    EXPECT_NE(store->saveCurrentBuffer("x", 1)->notice.find("kept as " + buffer + ".original.1"),
              std::string::npos);
  }
  // A linked buffer file, possibly on another file system (no hard link
  // reaches it there), is copied.
  const std::string shm = "/dev/shm";
  struct stat a {
  }, b{};
  const bool otherFileSystem = ::stat(shm.c_str(), &a) == 0 && ::stat(dir.path().c_str(), &b) == 0 &&
                               a.st_dev != b.st_dev && ::access(shm.c_str(), W_OK) == 0;
  const std::string target =
      (otherFileSystem ? shm + "/scrivlet-test-" + std::to_string(::getpid()) : other.path() + "/t");
  writeFile(target, "second \xfe");
  ::unlink(buffer.c_str());
  ASSERT_EQ(::symlink(target.c_str(), buffer.c_str()), 0);
  {
    auto store = Store::open(dir.path());
    ASSERT_TRUE(store->loadCurrentBuffer());
    auto saved = store->saveCurrentBuffer("y", 1);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_NE(saved->notice.find("kept as " + buffer + ".original.2"), std::string::npos) << saved->notice;
  }
  EXPECT_EQ(readFile(buffer + ".original"), "kept last year");
  EXPECT_EQ(readFile(buffer + ".original.1"), "first \xff");
  EXPECT_EQ(readFile(buffer + ".original.2"), "second \xfe");
  EXPECT_EQ(readFile(target), "y");
  EXPECT_TRUE(isLink(buffer));
  if (otherFileSystem) ::unlink(target.c_str());
}

}  // namespace
}  // namespace app
