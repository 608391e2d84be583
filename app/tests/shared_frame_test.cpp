#include "shared_frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace app::gtk {
namespace {

using bridge::liftRawStrings;
using bridge::readRawFrame;
using bridge::writeRawFrame;

TEST(SharedFrame, HoldsTheFrameInMemoryTheReaderCannotChange) {
  const Json value{
      {"output", Json::array({Json{{"text", std::string(100000, 'x') + "\xC3\xA9"}, {"pos", 0}}})},
      {"run", 7}};
  const auto frame = SharedFrame::write(liftRawStrings(value));
  // The same bytes as a frame written into a string, which read back whole.
  EXPECT_EQ(frame->bytes(), writeRawFrame(value));
  auto read = readRawFrame(frame->bytes());
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, value);

  // Sealed: another process that maps it may rely on it as it is.
  ASSERT_GE(frame->fd(), 0);
  const int seals = fcntl(frame->fd(), F_GET_SEALS);
  EXPECT_EQ(seals & (F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
            F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
  EXPECT_EQ(mmap(nullptr, frame->bytes().size(), PROT_WRITE, MAP_SHARED, frame->fd(), 0), MAP_FAILED);
  EXPECT_NE(ftruncate(frame->fd(), 1), 0);
  EXPECT_NE(pwrite(frame->fd(), "y", 1, 0), 1);
  EXPECT_EQ(frame->bytes(), writeRawFrame(value));
}

}  // namespace
}  // namespace app::gtk
