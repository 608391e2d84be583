#include "text/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace text {
namespace {

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "regular-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  std::string dir_;
};

// Each thing that can stand at a path, read with a limit of 8 bytes. A
// pipe or a device must be refused at once: opening or reading one would
// wait for a writer, or never end.
TEST_F(RegularFileTest, ReadsOnlyPlainFilesUpToTheLimit) {
  write("small", "hello");
  write("at-limit", "12345678");
  write("past-limit", "123456789");
  write("empty", "");
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(path("folder"));
  std::filesystem::create_symlink("/dev/zero", path("zero"));
  std::filesystem::create_symlink("small", path("link"));
  std::filesystem::create_symlink("pipe", path("link-to-pipe"));

  using Kind = FileError::Kind;
  struct Case {
    std::string name;
    Links links;
    std::optional<std::string> bytes;  // or the failure:
    Kind kind = Kind::System;
    int code = 0;
    std::string saying;
  };
  const Case cases[] = {
      {"small", Links::Follow, "hello"},
      {"at-limit", Links::Follow, "12345678"},
      {"empty", Links::Follow, ""},
      {"link", Links::Follow, "hello"},
      {"past-limit", Links::Follow, std::nullopt, Kind::TooLarge, EFBIG, "is larger than 8 bytes"},
      {"pipe", Links::Follow, std::nullopt, Kind::NotRegular, EINVAL, "is a named pipe"},
      {"link-to-pipe", Links::Follow, std::nullopt, Kind::NotRegular, EINVAL, "is a named pipe"},
      {"zero", Links::Follow, std::nullopt, Kind::NotRegular, EINVAL, "is a device"},
      {"folder", Links::Follow, std::nullopt, Kind::NotRegular, EISDIR, "Is a directory"},
      {"missing", Links::Follow, std::nullopt, Kind::System, ENOENT, "No such file"},
      {"link", Links::Refuse, std::nullopt, Kind::System, ELOOP, "open"},
      {"small", Links::Refuse, "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = readRegularFile(path(c.name), 8, c.links);
    if (c.bytes) {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(*read, *c.bytes);
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, c.kind);
    EXPECT_EQ(read.error().code, c.code);
    EXPECT_NE(read.error().message.find(c.saying), std::string::npos) << read.error().message;
    EXPECT_NE(read.error().message.find("\"" + path(c.name) + "\""), std::string::npos)
        << read.error().message;
  }
}

// A file that grows past the limit while it is read is cut off there, not
// read to its end: /proc files say size 0 and hold more.
TEST_F(RegularFileTest, AFileLargerThanItsSizeSaysStillStopsAtTheLimit) {
  auto read = readRegularFile("/proc/self/maps", 16);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, FileError::Kind::TooLarge);
  auto whole = readRegularFile("/proc/self/maps", std::size_t{1} << 20);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_GT(whole->size(), 16U);
}

// A name with a newline or an escape sequence cannot split or colour the
// line the message is logged on.
TEST_F(RegularFileTest, MessagesQuoteThePath) {
  const std::string name = "odd\nname\x1b[31m";
  auto read = readRegularFile(path(name), 8);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message.find('\n'), std::string::npos) << read.error().message;
  EXPECT_EQ(read.error().message.find('\x1b'), std::string::npos) << read.error().message;
  EXPECT_NE(read.error().message.find("odd\\nname\\x1b[31m"), std::string::npos) << read.error().message;
}

TEST(ByteCountText, SaysRoundSizesInTheirUnit) {
  EXPECT_EQ(byteCountText(1), "1 byte");
  EXPECT_EQ(byteCountText(1500), "1500 bytes");
  EXPECT_EQ(byteCountText(std::size_t{1} << 20), "1 MiB");
  EXPECT_EQ(byteCountText(std::size_t{3} << 30), "3 GiB");
}

TEST(FileDescriptor, ClosesOnceWhenMovedAndReset) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FileDescriptor readEnd(fds[0]);
  {
    FileDescriptor writeEnd(fds[1]);
    FileDescriptor moved = std::move(writeEnd);
    EXPECT_FALSE(writeEnd);  // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_EQ(moved.get(), fds[1]);
  }
  // The write end is closed, so the read end sees the end of the pipe.
  char c;
  EXPECT_EQ(::read(readEnd.get(), &c, 1), 0);
  readEnd.reset();
  EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace text
