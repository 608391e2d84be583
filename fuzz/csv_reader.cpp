// The CSV reader of the csv module, reading the input as one file. The
// file hands its bytes over in small pieces (the size varies with the
// input) so that records and quoted fields straddle the reads.

#include "tesk/modules/csv_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

class MemoryFile final : public tesk::modules::ReadFile {
 public:
  MemoryFile(std::string_view bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  tesk::Result<std::size_t> read(char* buf, std::size_t n) override {
    const std::size_t k = std::min({n, piece_, bytes_.size()});
    std::memcpy(buf, bytes_.data(), k);
    bytes_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view bytes_;
  std::size_t piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFile file(fuzz::text(data, size), 1 + size % 61);
  tesk::modules::CsvReader reader(file);
  std::vector<std::string> fields;
  // Every record holds at least one byte of the input.
  for (std::size_t records = 0;; ++records) {
    fuzz::check(records <= size, "more records than bytes");
    auto got = reader.read(fields);
    if (!got || !*got) break;
  }
  return 0;
}
