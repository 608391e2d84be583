#include "app/allocator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

// Resident memory of this process, in KiB.
long residentKib() {
  long pages = 0;
  long resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Allocator, LargeWorkOnAWorkerThreadIsGivenBack) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizers' allocator keeps memory by design";
#endif
  tuneAllocator();
  constexpr std::size_t kMiB = 1 << 20;
  // What outlives the work: a small piece allocated last, above the
  // small pieces freed before it.
  std::unique_ptr<char[]> kept;
  const long before = residentKib();
  std::jthread([&kept] {
    // A large text freed, then a somewhat smaller one: the first used to
    // raise the size from which blocks are mapped on their own, so the
    // second came from an arena that kept it.
    {
      std::string text(20 * kMiB, 'a');
      EXPECT_EQ(text.back(), 'a');
    }
    {
      std::string text(16 * kMiB, 'b');
      EXPECT_EQ(text.back(), 'b');
    }
    // A text split into 200,000 small pieces, as a processor working on
    // lines does.
    std::vector<std::unique_ptr<char[]>> lines;
    for (int i = 0; i < 200000; ++i) {
      lines.push_back(std::make_unique<char[]>(100));
      lines.back()[99] = 'x';
    }
    kept = std::make_unique<char[]>(100);
    lines.clear();
    releaseFreeMemory();
  }).join();
  const long grown = residentKib() - before;
  EXPECT_LT(grown, 8 * 1024) << "KiB still held after the work";
}

}  // namespace
}  // namespace app
