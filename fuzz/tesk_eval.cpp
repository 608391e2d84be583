// Tesk scripts parsed and evaluated in a fresh instance with the modules
// that touch nothing outside the process: strs, lists, itrs, fns, time, re,
// json, fmt, hash, url, html, rand (seeded, so a finding replays), a log that drops its
// messages, and csv over a few files held in memory.
// fs and os are left out, and echo renders its values and drops them.
//
// An evaluation gets a deadline (the interpreter checks it between
// statements and loop iterations), so `while true {}` ends with "context
// deadline exceeded" instead of being reported as a hang; one that ignores
// its deadline still runs into libFuzzer's -timeout.

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "tesk/inst.h"
#include "tesk/modules/modules.h"

namespace {

class MemoryFile final : public tesk::modules::ReadFile {
 public:
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {}
  tesk::Result<std::size_t> read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size());
    std::memcpy(buf, bytes_.data(), k);
    bytes_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view bytes_;
};

class MemoryFileSystem final : public tesk::modules::FileSystem {
 public:
  tesk::Result<std::unique_ptr<tesk::modules::ReadFile>> open(const std::string& path) override {
    static const std::map<std::string, std::string_view, std::less<>> kFiles = {
        {"people.csv", "name,age\nann,31\nbob,27\n"},
        {"quoted.csv", "a,\"b,c\"\r\n\"x\"\"y\",z\n"},
        {"empty.csv", ""},
        {"ragged.csv", "a,b\n1\n"},
    };
    auto it = kFiles.find(path);
    if (it == kFiles.end()) return tesk::fail("open " + path + ": no such file or directory");
    return std::make_unique<MemoryFile>(it->second);
  }
};

std::vector<tesk::InstOption> options() {
  namespace m = tesk::modules;
  return {
      tesk::withModule("csv", m::csvModule(std::make_shared<MemoryFileSystem>())),
      tesk::withModule("fmt", m::fmtModule()),
      tesk::withModule("fns", m::fnsModule()),
      tesk::withModule("hash", m::hashModule()),
      tesk::withModule("html", m::htmlModule()),
      tesk::withModule("itrs", m::itrsModule()),
      tesk::withModule("json", m::jsonModule()),
      tesk::withModule("lists", m::listsModule()),
      tesk::withModule("log", m::logModule([](const std::string&) -> tesk::Result<void> { return {}; })),
      tesk::withModule("rand", m::randModule()),
      tesk::withModule("re", m::reModule()),
      tesk::withModule("strs", m::strsModule()),
      tesk::withModule("time", m::timeModule()),
      tesk::withModule("url", m::urlModule()),
      tesk::withEchoPrinter([](const tesk::Context&, std::ostream&,
                               const std::vector<tesk::HostValue>& values) -> tesk::Result<void> {
        for (const auto& v : values) (void)tesk::render(v);
        return {};
      }),
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script = fuzz::text(data, size);
  // A fresh instance each time: an instance keeps its root scope across
  // evaluations, and one input must neither grow nor change what the next
  // one sees (a finding must replay on its own).
  tesk::Inst inst(options());
  (void)inst.eval(tesk::Context{}, "rand:seed 1");
  const auto ctx = tesk::Context().withDeadline(tesk::Context::Clock::now() + std::chrono::milliseconds(250));
  auto result = inst.eval(ctx, script, tesk::EvalOptions{.filename = "fuzz"});
  if (result) (void)tesk::render(*result);
  return 0;
}
