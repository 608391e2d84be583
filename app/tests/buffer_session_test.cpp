#include "app/buffer_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>
#include <variant>

#include "app/json.h"
#include "temp_dir.h"

namespace app {
namespace {

// A store and the session of its first buffer, as the application opens
// them; null when the store cannot be opened.
struct StoreWithSession {
  explicit StoreWithSession(Store opened)
      : store(std::move(opened)), session(store, std::string(kFirstBuffer)) {}
  Store store;
  BufferSession session;
};

std::unique_ptr<StoreWithSession> openWithSession(const std::string& dir) {
  auto store = Store::open(dir);
  if (!store) return nullptr;
  return std::make_unique<StoreWithSession>(std::move(*store));
}

TEST(BufferSession, OverlappingSavesLeaveOneWholeText) {
  TempDir dir;
  auto store = openWithSession(dir.path());
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i)
    texts.push_back(std::string(1000 * (8 - i) * (8 - i), static_cast<char>('a' + i)));
  {
    std::vector<std::jthread> writers;
    for (const auto& text : texts) {
      writers.emplace_back([&store, &text] {
        for (int k = 0; k < 5; ++k) ASSERT_TRUE(store->session.saveText(text));
      });
    }
  }
  const auto saved = readFile(dir.path() + "/00.buffer");
  EXPECT_NE(std::find(texts.begin(), texts.end(), saved), texts.end()) << saved.size();
}

TEST(BufferSession, AnOlderSaveNeverReplacesANewerOne) {
  TempDir dir;
  auto store = openWithSession(dir.path());
  const std::string buffer = dir.path() + "/00.buffer";
  ASSERT_TRUE(store->session.load());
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
    auto saved = store->session.saveText(step.text, step.number);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->superseded, step.superseded) << step.text;
    EXPECT_EQ(saved->message, "");
    EXPECT_EQ(readFile(buffer), step.stored) << step.text;
  }
  // A page that loads is a new page, numbering from the start again.
  ASSERT_TRUE(store->session.load());
  EXPECT_FALSE(store->session.saveText("reloaded page", 1)->superseded);
  EXPECT_EQ(readFile(buffer), "reloaded page");
}

TEST(BufferSession, NumberedSavesFromManyThreadsLeaveTheNewest) {
  TempDir dir;
  auto store = openWithSession(dir.path());
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(store->session.load());
    std::vector<std::jthread> savers;
    // Started newest first, so older saves tend to come last.
    for (int number = 8; number >= 1; --number) {
      savers.emplace_back([&store, number] {
        ASSERT_TRUE(
            store->session.saveText(std::string(1000 * number, static_cast<char>('a' + number)), number));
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

TEST(BufferSession, SavesOfChangesBuildOnTheTextHeld) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  writeFile(buffer, "h\u00e9llo");
  auto store = openWithSession(dir.path());
  ASSERT_EQ(*store->session.load(), "h\u00e9llo");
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
    std::expected<SaveOutcome, Error> saved;
    if (const auto* changes = std::get_if<BufferChanges>(&step.save)) {
      saved = store->session.saveChanges(*changes, step.number);
    } else if (const auto* text = std::get_if<std::string>(&step.save)) {
      saved = store->session.saveText(*text, step.number);
    } else {
      saved = store->session.saveText("x");
    }
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->mismatch, step.mismatch);
    EXPECT_EQ(saved->superseded, step.superseded);
    // A mismatch says why, for the log.
    EXPECT_EQ(saved->message.empty(), !step.mismatch) << saved->message;
    EXPECT_EQ(readFile(buffer), step.stored);
  }
  // A page that loads again starts from the text on disk, as save 0.
  ASSERT_EQ(*store->session.load(), "x");
  ASSERT_FALSE(store->session.saveChanges(changesTo(0, {{1, 1, "y"}}, "xy"), 1)->mismatch);
  EXPECT_EQ(readFile(buffer), "xy");
}

TEST(BufferSession, ChangesWaitForAWholeTextWhenTheLoadedOneIsNotThePages) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  // The page shows U+FFFD for the byte that is not UTF-8: the store's copy
  // would differ from it.
  writeFile(buffer, "caf\xe9");
  auto store = openWithSession(dir.path());
  ASSERT_TRUE(store->session.load());
  auto saved = store->session.saveChanges(changesTo(0, {{4, 4, "!"}}, "caf\ufffd!"), 1);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->mismatch);
  EXPECT_EQ(readFile(buffer), "caf\xe9");
  // The whole text keeps the original aside, as any first save does.
  saved = store->session.saveText("caf\ufffd!", 2);
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->message.find("00.buffer.original"), std::string::npos) << saved->message;
  EXPECT_FALSE(store->session.saveChanges(changesTo(2, {{0, 0, ">"}}, ">caf\ufffd!"), 3)->mismatch);
  EXPECT_EQ(readFile(buffer), ">caf\ufffd!");
  EXPECT_EQ(readFile(buffer + ".original"), "caf\xe9");

  // A buffer that could not be read: nothing held, and the whole text goes
  // to the recovery file, then changes on it.
  ::unlink(buffer.c_str());
  std::filesystem::create_directory(buffer);
  ASSERT_FALSE(store->session.load());
  EXPECT_TRUE(store->session.saveChanges(changesTo(0, {{0, 0, "a"}}, "a"), 1)->mismatch);
  ASSERT_TRUE(store->session.saveText("a", 2));
  EXPECT_FALSE(store->session.saveChanges(changesTo(2, {{1, 1, "b"}}, "ab"), 3)->mismatch);
  EXPECT_EQ(readFile(buffer + ".recovered"), "ab");
  EXPECT_TRUE(std::filesystem::is_directory(buffer));
}

TEST(BufferSession, SavesOfChangesFromManyThreadsLeaveTheNewestTextTaken) {
  TempDir dir;
  auto store = openWithSession(dir.path());
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(store->session.load());
    ASSERT_TRUE(store->session.saveText(std::string(100000, 'a'), 1));
    // Each builds on save 1: the first to arrive is taken, the later ones
    // are superseded (their number is lower) or do not fit (it is higher).
    std::vector<std::jthread> savers;
    std::atomic<std::int64_t> taken{0};
    for (int number = 2; number <= 9; ++number) {
      savers.emplace_back([&store, &taken, number] {
        const std::string result = std::string(100000, 'a') + std::to_string(number);
        auto saved = store->session.saveChanges(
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

TEST(BufferSession, AnUnreadableBufferIsNeverWrittenOverAndTheSessionIsRecovered) {
  TempDir dir;
  const std::string buffer = dir.path() + "/00.buffer";
  // A directory cannot be read as a file, by root either.
  std::filesystem::create_directory(buffer);
  writeFile(buffer + "/inside", "keep");
  {
    auto store = openWithSession(dir.path());
    ASSERT_FALSE(store->session.load());
    auto first = store->session.saveText("typed", 1);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->message, "00.buffer could not be read, so this session's text is saved to " + buffer +
                                  ".recovered instead");
    EXPECT_TRUE(first->error);
    auto second = store->session.saveText("typed more", 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->message, "");
    EXPECT_TRUE(store->session.saveText("typed before", 1)->superseded);
    EXPECT_EQ(readFile(buffer + ".recovered"), "typed more");
  }
  // The next session, still unable to read it, keeps the first session's
  // recovered text too.
  {
    auto store = openWithSession(dir.path());
    ASSERT_FALSE(store->session.load());
    auto saved = store->session.saveText("second session", 1);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->message.find(buffer + ".recovered.1 instead"), std::string::npos) << saved->message;
    EXPECT_EQ(readFile(buffer + ".recovered"), "typed more");
    EXPECT_EQ(readFile(buffer + ".recovered.1"), "second session");
  }
  EXPECT_EQ(readFile(buffer + "/inside"), "keep");
  // Once the buffer can be read again, saves go to it.
  std::filesystem::remove_all(buffer);
  writeFile(buffer, "readable");
  auto store = openWithSession(dir.path());
  EXPECT_EQ(*store->session.load(), "readable");
  EXPECT_EQ(store->session.saveText("saved", 1)->message, "");
  EXPECT_EQ(readFile(buffer), "saved");
}

TEST(BufferSession, BytesThatAreNotUtf8AreKeptBeforeTheFirstSave) {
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
    auto store = openWithSession(dir.path());
    ASSERT_EQ(*store->session.load(), sample);
    auto saved = store->session.saveText(toJsonText(Json(sample)), 1);
    ASSERT_TRUE(saved) << saved.error().message;
    if (travelsUnchanged(sample)) {
      EXPECT_EQ(saved->message, "") << sample;
      EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"00.buffer"}) << sample;
      continue;
    }
    EXPECT_EQ(saved->message,
              "The stored text had bytes that are not UTF-8, shown as \xef\xbf\xbd; the file as it was is "
              "kept as " +
                  buffer + ".original")
        << sample;
    EXPECT_FALSE(saved->error);
    EXPECT_EQ(readFile(buffer + ".original"), sample);
    // Once only: later saves neither tell again nor touch the copy.
    auto later = store->session.saveText("later", 2);
    EXPECT_EQ(later->message, "");
    EXPECT_EQ(readFile(buffer + ".original"), sample);
    EXPECT_EQ(readFile(buffer), "later");
  }
}

TEST(BufferSession, AnExistingOriginalIsNeverReplaced) {
  TempDir dir;
  TempDir other;
  const std::string buffer = dir.path() + "/00.buffer";
  writeFile(buffer + ".original", "kept last year");
  writeFile(buffer, "first \xff");
  {
    auto store = openWithSession(dir.path());
    ASSERT_TRUE(store->session.load());
    EXPECT_NE(store->session.saveText("x", 1)->message.find("kept as " + buffer + ".original.1"),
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
    auto store = openWithSession(dir.path());
    ASSERT_TRUE(store->session.load());
    auto saved = store->session.saveText("y", 1);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_NE(saved->message.find("kept as " + buffer + ".original.2"), std::string::npos) << saved->message;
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
